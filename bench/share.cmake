# Signing cost per upload: payload hash of a 4K PNG-sized body and one Authorization header.
add_executable(bench_share "${CMAKE_CURRENT_LIST_DIR}/bench_share.cpp")
target_link_libraries(bench_share PRIVATE capturo_share benchmark::benchmark)

add_custom_target(bench_share_run
    COMMAND "$<TARGET_FILE:bench_share>"
    DEPENDS bench_share
    USES_TERMINAL
    COMMENT "Timing request signing")
add_dependencies(bench bench_share_run)
