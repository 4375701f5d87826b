# Copy Text and pins through the real program: another program's text on the clipboard, and a
# pin dragged with the real pointer that later captures leave out.
add_executable(app_text_probe "${CMAKE_CURRENT_LIST_DIR}/text_probe.cpp")
target_link_libraries(app_text_probe PRIVATE Qt6::Widgets PkgConfig::XCB)

capturo_add_test(app.text_and_pin
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextAndPinEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 240)
add_dependencies(tst_app_text_and_pin capturo app_text_probe capture_window_probe)
target_compile_definitions(tst_app_text_and_pin PRIVATE
    TEXT_PROBE="$<TARGET_FILE:app_text_probe>"
    WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>")
