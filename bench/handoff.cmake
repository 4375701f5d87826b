# Second-start hand-over: how long `capturo show` takes when an instance already runs, measured
# against a C client that sends the same bytes and a bare QApplication start, on the same private
# X server.
add_executable(bench_bare_qt_app "${CMAKE_CURRENT_LIST_DIR}/bare_qt_app.cpp")
target_link_libraries(bench_bare_qt_app PRIVATE Qt6::Widgets)
add_executable(bench_handover_reference "${CMAKE_CURRENT_LIST_DIR}/handover_reference.c")

# The instance probe of the tests tells the script where the running instance's socket is.
if(TARGET capturo_instance_probe)
    add_custom_target(bench_handoff
        COMMAND "${PROJECT_SOURCE_DIR}/tests/support/run-test.sh" --display=x11 --
                "${CMAKE_CURRENT_LIST_DIR}/handoff.sh" "$<TARGET_FILE:capturo>"
                "$<TARGET_FILE:bench_bare_qt_app>" "$<TARGET_FILE:capturo_instance_probe>"
                "$<TARGET_FILE:bench_handover_reference>" 30
        DEPENDS capturo bench_bare_qt_app capturo_instance_probe bench_handover_reference
        USES_TERMINAL
        COMMENT "Timing the second-start hand-off")
    add_dependencies(bench bench_handoff)
endif()
