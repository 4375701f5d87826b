add_executable(bench_annotate "${CMAKE_CURRENT_LIST_DIR}/bench_annotate.cpp")
target_link_libraries(bench_annotate PRIVATE capturo_bench_runner capturo_annotate benchmark::benchmark)
add_custom_target(run_bench_annotate
    COMMAND $<TARGET_FILE:bench_annotate>
    DEPENDS bench_annotate
    USES_TERMINAL)
add_dependencies(bench run_bench_annotate)
