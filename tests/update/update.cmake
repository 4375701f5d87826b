# Updates: the version rules and manifest reader, the checker and the updater against a
# loopback server (plain and TLS), the dialog, and the whole program replacing itself.
add_library(capturo_update_test_support STATIC
    "${PROJECT_SOURCE_DIR}/tests/support/UpdateServer.h"
    "${PROJECT_SOURCE_DIR}/tests/support/UpdateServer.cpp")
target_link_libraries(capturo_update_test_support PUBLIC capturo_test_support capturo_update)
target_precompile_headers(capturo_update_test_support REUSE_FROM capturo_test_pch)

capturo_add_test(update.info
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UpdateInfo.cpp"
    LIBS capturo_update)

capturo_add_test(update.checker
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UpdateChecker.cpp"
    LIBS capturo_update_test_support)

capturo_add_test(update.updater
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Updater.cpp"
    LIBS capturo_update_test_support)

capturo_add_test(update.dialog
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UpdateDialog.cpp"
    LIBS capturo_update_test_support)

capturo_add_test(update.endtoend
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UpdateEndToEnd.cpp"
    LIBS capturo_update_test_support
    DISPLAY x11
    TIMEOUT 120)
add_dependencies(tst_update_endtoend capturo)

# The controller in process, with a keychain as the program has one.
capturo_add_test(update.controller
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UpdateController.cpp"
    LIBS capturo_app capturo_update_test_support
    KEYRING
    ENV CAPTURO_HOTKEY_BACKEND=none)
