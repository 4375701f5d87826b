capturo_add_test(settings.appsettings
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_AppSettings.cpp"
    LIBS capturo_settings)

capturo_add_test(settings.filecheck
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SettingsFileCheck.cpp"
    LIBS capturo_settings)
