# The real program at 3840×2160 on a private Xvfb with a session bus, a keyring and its own Swift:
# full-screen save, request to overlay painted, Enter to share link, GUI-thread stalls, resident
# memory; each against other screenshot programs (scripts/install-deps.sh --bench) or a plain Qt
# program measured in the same run. CAPTURO_BENCH_RUNS sets the number of rounds (7).
if(TARGET capturo_share_test_support AND TARGET capturo_x11_test_support)
    add_executable(bench_program_bare "${CMAKE_CURRENT_LIST_DIR}/program_bare.cpp")
    target_link_libraries(bench_program_bare PRIVATE capturo_x11_test_support Qt6::Widgets)

    add_executable(bench_program_driver "${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp")
    target_link_libraries(bench_program_driver PRIVATE
        capturo_share_test_support capturo_x11_test_support capturo_setup Qt6::Widgets)

    add_custom_target(bench_program
        COMMAND ${CMAKE_COMMAND} -E env CAPTURO_TEST_SCREEN=3840x2160x24
                "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" --display=x11 --keyring --
                "${CMAKE_CURRENT_LIST_DIR}/program.sh" "$<TARGET_FILE:bench_program_driver>"
                "$<TARGET_FILE:capturo>" "$<TARGET_FILE:bench_program_bare>"
                "${CMAKE_BINARY_DIR}/swift-bench/swift.json" 7
        DEPENDS bench_program_driver bench_program_bare capturo
        USES_TERMINAL
        COMMENT "Timing the whole program at 3840x2160")
    add_dependencies(bench bench_program)
endif()
