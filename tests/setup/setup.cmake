capturo_add_test(setup.secretstore
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SecretStore.cpp"
    LIBS capturo_setup KEYRING DISPLAY none TIMEOUT 120)
# Without a Secret Service the library caches its failed connection for the whole process, so
# each situation runs in its own process: the test function's name selects it.
capturo_add_test(setup.secretstore_nobus
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SecretStoreUnavailable.cpp"
    LIBS capturo_setup DISPLAY none TIMEOUT 90 ARGS noBus)
capturo_add_test(setup.secretstore_noservice
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SecretStoreUnavailable.cpp"
    LIBS capturo_setup DISPLAY none TIMEOUT 90 ARGS noSecretService)
capturo_add_test(setup.setupfile
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SetupFile.cpp"
    LIBS capturo_setup)
capturo_add_test(setup.importdialog
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SetupImportDialog.cpp"
    LIBS capturo_setup)
