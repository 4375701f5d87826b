# Opening a 4K PNG in the editor until its first paint, and repainting a 4K picture with 200
# items while panning and zooming: median milliseconds per frame.
add_executable(bench_editor "${CMAKE_CURRENT_LIST_DIR}/bench_editor.cpp")
target_link_libraries(bench_editor PRIVATE capturo_bench_runner capturo_editor benchmark::benchmark Qt6::Widgets)
target_compile_definitions(bench_editor PRIVATE
    CAPTURO_BENCH_SCREEN_CONFIG="${PROJECT_SOURCE_DIR}/tests/editor/offscreen-1920x1080.json")

add_custom_target(bench_editor_run
    COMMAND "$<TARGET_FILE:bench_editor>" --benchmark_counters_tabular=true
    DEPENDS bench_editor
    USES_TERMINAL
    COMMENT "Timing the editor")
add_dependencies(bench bench_editor_run)
