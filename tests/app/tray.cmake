capturo_add_test(app.tray
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TrayEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 120)
add_dependencies(tst_app_tray capturo)
