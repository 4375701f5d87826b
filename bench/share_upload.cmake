# Uploading a 4K screenshot to a local Swift: the upload manager end to end against Debian's
# awscli with the same bytes, and the time upload() takes to hand out the link. The program
# starts and stops its own Swift (state kept apart from the test fixture's) and reads it with
# the tests' SwiftServer.
if(TARGET capturo_share_test_support)
    add_executable(bench_share_upload "${CMAKE_CURRENT_LIST_DIR}/bench_share_upload.cpp")
    target_link_libraries(bench_share_upload PRIVATE capturo_share_test_support Qt6::Gui
                                                     Qt6::Network)
    target_precompile_headers(bench_share_upload REUSE_FROM capturo_test_pch)

    add_custom_target(bench_share_upload_run
        COMMAND "$<TARGET_FILE:bench_share_upload>"
                "${PROJECT_SOURCE_DIR}/tests/support/swift/start-swift.sh"
                "${PROJECT_SOURCE_DIR}/tests/support/swift/stop-swift.sh"
                "${CMAKE_BINARY_DIR}/swift-bench/swift.json" 7
        DEPENDS bench_share_upload
        USES_TERMINAL
        COMMENT "Timing a 4K upload to Swift against aws s3 cp")
    add_dependencies(bench bench_share_upload_run)
endif()
