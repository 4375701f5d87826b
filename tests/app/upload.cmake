# The whole program uploading: Swift from the share tests, a keyring, a short-link server.
capturo_add_test(app.upload
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UploadEndToEnd.cpp"
    LIBS capturo_share_test_support capturo_setup
    DISPLAY x11
    KEYRING
    FIXTURES share_swift
    TIMEOUT 180)
add_dependencies(tst_app_upload capturo)
