# The whole program uploading: Swift from the share tests, a keyring, a short-link server.
# Notices are read from the instance's log, where they go when nothing else shows them.
capturo_add_test(app.upload
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UploadEndToEnd.cpp"
    LIBS capturo_share_test_support capturo_setup
    DISPLAY x11
    KEYRING
    FIXTURES share_swift
    TIMEOUT 180
    ENV CAPTURO_NOTICE_BACKEND=none)
add_dependencies(tst_app_upload capturo)

# When the whole program reads the keychain: a gnome-keyring on the bus, watched with dbus-monitor.
capturo_add_test(app.keychain
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_KeychainReads.cpp"
    LIBS capturo_share_test_support capturo_setup
    DISPLAY x11
    KEYRING
    TIMEOUT 180)
add_dependencies(tst_app_keychain capturo)
