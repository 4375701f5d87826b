# The controller starting on an upload history that an earlier run or a bad disk left behind,
# and recording an upload on a full disk. Notices are read from the log.
capturo_add_test(app.upload_start
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UploadStart.cpp"
    LIBS capturo_app capturo_share_test_support
    KEYRING
    ENV CAPTURO_HOTKEY_BACKEND=none CAPTURO_NOTICE_BACKEND=none)
add_dependencies(tst_app_upload_start capturo_program_lrelease)
target_compile_definitions(tst_app_upload_start PRIVATE
    ENGLISH_CATALOGUE="${capturo_built_translations}/capturo_en.qm")
