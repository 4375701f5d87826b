capturo_add_test(app.startup
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Startup.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 180)
add_dependencies(tst_app_startup capturo)
