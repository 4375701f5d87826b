# Saving a 4K screenshot-like capture into the folder as PNG, JPEG and WebP: median wall time
# and file size per format.
add_executable(bench_export "${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp")
target_link_libraries(bench_export PRIVATE capturo_bench_runner capturo_export benchmark::benchmark Qt6::Gui)

add_custom_target(bench_export_run
    COMMAND "$<TARGET_FILE:bench_export>" --benchmark_counters_tabular=true
    DEPENDS bench_export
    USES_TERMINAL
    COMMENT "Timing image export")
add_dependencies(bench bench_export_run)
