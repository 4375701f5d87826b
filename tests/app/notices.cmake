# Notices through the desktop's notification service: dunst on the test's own session bus.
capturo_add_test(app.notices
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Notices.cpp"
    LIBS capturo_core Qt6::DBus
    DISPLAY x11
    KEYRING
    TIMEOUT 120)
add_dependencies(tst_app_notices capturo)
