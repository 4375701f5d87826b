capturo_add_test(app.capture
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CaptureEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 180)
add_dependencies(tst_app_capture capturo capture_window_probe)
target_compile_definitions(tst_app_capture PRIVATE
    WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>")
