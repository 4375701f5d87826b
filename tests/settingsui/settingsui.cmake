# The settings dialog against a private keyring and loopback services.
capturo_add_test(settingsui.dialog
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SettingsDialog.cpp"
    LIBS capturo_settingsui capturo_share_test_support
    KEYRING)
# Without a Secret Service; the keychain library keeps its failed connection for the whole
# process, so this runs in a process of its own.
capturo_add_test(settingsui.nokeychain
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SettingsDialogNoKeychain.cpp"
    LIBS capturo_settingsui
    TIMEOUT 90)
