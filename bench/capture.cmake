# The capture engine in-process on a 3840×2160 Xvfb: grab until the overlays have painted,
# pointer moves with crosshair and magnifier, the grab itself, composing a screen and a region.
add_executable(bench_capture "${CMAKE_CURRENT_LIST_DIR}/bench_capture.cpp")
target_link_libraries(bench_capture PRIVATE capturo_bench_runner capturo_capture benchmark::benchmark Qt6::Widgets)

add_custom_target(bench_capture_run
    COMMAND ${CMAKE_COMMAND} -E env CAPTURO_TEST_SCREEN=3840x2160x24
            "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" --display=x11 --
            "$<TARGET_FILE:bench_capture>" --benchmark_counters_tabular=true
    DEPENDS bench_capture
    USES_TERMINAL
    COMMENT "Timing the capture engine at 3840x2160")
add_dependencies(bench bench_capture_run)
