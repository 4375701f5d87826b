capturo_add_test(app.logging
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Logging.cpp"
    LIBS capturo_core)
add_dependencies(tst_app_logging capturo)

capturo_add_test(app.appearance
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Appearance.cpp"
    LIBS capturo_core)

capturo_add_test(app.diagnostics
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Diagnostics.cpp"
    LIBS capturo_diagnostics
    DISPLAY x11
    ENV CAPTURO_TEST_SCREEN=2560x800x24)

capturo_add_test(app.startup
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Startup.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 180)
add_dependencies(tst_app_startup capturo)
