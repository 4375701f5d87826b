capturo_add_test(app.tray
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TrayEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 120)
add_dependencies(tst_app_tray capturo capture_window_probe)
target_compile_definitions(tst_app_tray PRIVATE
    WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>")
