# Starting on a history full of interrupted uploads whose images are gone, against loading the
# same file; opening the history window on a full history with thumbnails, against an empty one.
add_executable(bench_history "${CMAKE_CURRENT_LIST_DIR}/bench_history.cpp")
target_link_libraries(bench_history PRIVATE capturo_bench_runner capturo_share benchmark::benchmark
                                            Qt6::Widgets)

add_custom_target(bench_history_run
    COMMAND "$<TARGET_FILE:bench_history>" --benchmark_counters_tabular=true
    DEPENDS bench_history
    USES_TERMINAL
    COMMENT "Timing the upload history at start and in its window")
add_dependencies(bench bench_history_run)
