# The controller itself, in process: settings and keys taking effect, setup file imports.
capturo_add_test(app.import
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Import.cpp"
    LIBS capturo_app
    KEYRING
    ENV CAPTURO_HOTKEY_BACKEND=none)
