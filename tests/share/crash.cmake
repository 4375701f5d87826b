# Sharing engine under real process deaths and against the real store. The probes are small
# programs that the tests start and kill with SIGKILL; they read the share_swift state file
# through SwiftServer like the tests do.
add_executable(share_upload_probe "${CMAKE_CURRENT_LIST_DIR}/upload_probe.cpp")
target_link_libraries(share_upload_probe PRIVATE capturo_share_test_support)
target_precompile_headers(share_upload_probe REUSE_FROM capturo_test_pch)

add_executable(share_history_probe "${CMAKE_CURRENT_LIST_DIR}/history_probe.cpp")
target_link_libraries(share_history_probe PRIVATE capturo_share)

capturo_add_test(share.crash_resume
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CrashResume.cpp"
    LIBS capturo_share_test_support
    FIXTURES share_swift
    TIMEOUT 400)
target_compile_definitions(tst_share_crash_resume PRIVATE
    CAPTURO_UPLOAD_PROBE="$<TARGET_FILE:share_upload_probe>")
add_dependencies(tst_share_crash_resume share_upload_probe)

capturo_add_test(share.history_crash
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_HistoryCrash.cpp"
    LIBS capturo_share
    TIMEOUT 180)
target_compile_definitions(tst_share_history_crash PRIVATE
    CAPTURO_HISTORY_PROBE="$<TARGET_FILE:share_history_probe>")
add_dependencies(tst_share_history_crash share_history_probe)

capturo_add_test(share.acceptance
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Acceptance.cpp"
    LIBS capturo_share_test_support
    FIXTURES share_swift)
