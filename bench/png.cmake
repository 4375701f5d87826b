# PNG encoding of 4K screenshots made from the encoder's test images: the program's encoder on one
# thread and on all, against QImageWriter at zlib level 6 in the same rounds: times, sizes, ratios.
add_executable(bench_png "${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp")
target_link_libraries(bench_png PRIVATE capturo_bench_runner capturo_export benchmark::benchmark Qt6::Gui)
target_compile_definitions(bench_png PRIVATE
    CAPTURO_PNG_FIXTURES="${PROJECT_SOURCE_DIR}/tests/export/fixtures")

add_custom_target(bench_png_run
    COMMAND "$<TARGET_FILE:bench_png>" --benchmark_counters_tabular=true
    DEPENDS bench_png
    USES_TERMINAL
    COMMENT "Timing PNG encoding")
add_dependencies(bench bench_png_run)
