# The real program at 3840×2160 on a private Xvfb with a session bus, a keyring and its own Swift,
# against other screenshot programs (scripts/install-deps.sh --bench) or plain Qt programs
# measured in the same rounds: one driver per figure (program.sh runs them): full-screen save
# (bench_program_saves), request to overlay painted (bench_program_overlays), Enter to share link
# and GUI-thread stalls during an upload (bench_program_upload), resident memory
# (bench_program_memory). CAPTURO_BENCH_RUNS sets the number of rounds (7).
if(TARGET capturo_share_test_support AND TARGET capturo_x11_test_support)
    add_executable(bench_program_bare "${CMAKE_CURRENT_LIST_DIR}/program_bare.cpp")
    target_link_libraries(bench_program_bare PRIVATE capturo_x11_test_support Qt6::Widgets)

    # What the drivers share: the desktop, the programs they start, the watches they wait on and
    # the way they print figures.
    add_library(capturo_bench_program STATIC
        BenchArguments.h BenchArguments.cpp
        BenchClock.h
        BenchDesktop.h BenchDesktop.cpp
        BenchReport.h BenchReport.cpp
        BenchSession.h BenchSession.cpp
        CapturoInstance.h CapturoInstance.cpp
        FlameshotDaemon.h FlameshotDaemon.cpp
        FolderWatch.h FolderWatch.cpp
        InterleavedRounds.h InterleavedRounds.cpp
        PaintTimer.h PaintTimer.cpp
        PngWatch.h PngWatch.cpp
        ProcessStop.h ProcessStop.cpp)
    target_include_directories(capturo_bench_program PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(capturo_bench_program PUBLIC
        capturo_x11_test_support capturo_core Qt6::Widgets Qt6::Network Qt6::DBus)

    set(bench_program_drivers)
    foreach(part saves overlays upload memory)
        add_executable(bench_program_${part} "${CMAKE_CURRENT_LIST_DIR}/program_${part}.cpp")
        target_link_libraries(bench_program_${part} PRIVATE capturo_bench_program)
        list(APPEND bench_program_drivers bench_program_${part})
    endforeach()
    target_sources(bench_program_upload PRIVATE
        ClipboardWatch.h ClipboardWatch.cpp
        PingProbe.h PingProbe.cpp
        UploadHistoryWatch.h UploadHistoryWatch.cpp)
    target_link_libraries(bench_program_upload PRIVATE capturo_share_test_support capturo_setup)

    add_custom_target(bench_program
        COMMAND ${CMAKE_COMMAND} -E env CAPTURO_TEST_SCREEN=3840x2160x24
                "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" --display=x11 --keyring --
                "${CMAKE_CURRENT_LIST_DIR}/program.sh" "$<TARGET_FILE_DIR:bench_program_saves>"
                "$<TARGET_FILE:capturo>" "$<TARGET_FILE:bench_program_bare>"
                "${CMAKE_BINARY_DIR}/swift-bench/swift.json" 7
        DEPENDS ${bench_program_drivers} bench_program_bare capturo
        USES_TERMINAL
        COMMENT "Timing the whole program at 3840x2160")
    add_dependencies(bench bench_program)
endif()
