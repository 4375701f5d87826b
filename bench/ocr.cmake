# Copy Text on a 1920×1080 screen of text: the program's reading (kept-loaded language data, its
# preparation of the picture) against the `tesseract` command line on the same PNG in the same
# rounds, with and without OpenMP's threads, and the reading without preparation: time, ratio and
# character error rate of each.
add_executable(bench_ocr "${CMAKE_CURRENT_LIST_DIR}/bench_ocr.cpp")
target_link_libraries(bench_ocr PRIVATE capturo_bench_runner capturo_ocr benchmark::benchmark Qt6::Gui)
target_include_directories(bench_ocr PRIVATE "${PROJECT_SOURCE_DIR}/tests/ocr")

add_custom_target(bench_ocr_run
    COMMAND "$<TARGET_FILE:bench_ocr>" --benchmark_counters_tabular=true
    DEPENDS bench_ocr
    USES_TERMINAL
    COMMENT "Timing Copy Text against the tesseract command line")
add_dependencies(bench bench_ocr_run)
