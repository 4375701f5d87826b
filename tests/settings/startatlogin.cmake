capturo_add_test(settings.startatlogin
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_StartAtLogin.cpp"
    LIBS capturo_settings)
