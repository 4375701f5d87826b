# Capture on Wayland through the screenshot portal, in the tests' headless sway desktop: request
# until the overlays have painted, against the portal's own answer time, at 1920x1080 and at
# 3840x2160.
add_executable(bench_wayland "${CMAKE_CURRENT_LIST_DIR}/bench_wayland.cpp")
target_link_libraries(bench_wayland PRIVATE capturo_bench_runner capturo_capture capturo_export
    capturo_portal
    benchmark::benchmark Qt6::Widgets Qt6::DBus)

# The desktop and its test portal come from the test suite's support folder.
if(NOT TARGET capturo_test_portal)
    return()
endif()
foreach(size 1920x1080 3840x2160)
    add_custom_target(bench_wayland_${size}
        COMMAND ${CMAKE_COMMAND} -E env CAPTURO_TEST_OUTPUTS=${size}@1
                CAPTURO_TEST_PORTAL_SHORTCUTS=none
                "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" --display=wayland
                "--test-portal=$<TARGET_FILE:capturo_test_portal>" --
                "$<TARGET_FILE:bench_wayland>" --benchmark_counters_tabular=true
        DEPENDS bench_wayland capturo_test_portal
        USES_TERMINAL
        COMMENT "Timing capture on Wayland at ${size}")
    add_dependencies(bench bench_wayland_${size})
endforeach()
