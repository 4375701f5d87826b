capturo_add_test(hotkeys.x11
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_X11HotkeyManager.cpp"
    LIBS capturo_hotkeys
    DISPLAY x11
    TIMEOUT 180)

capturo_add_test(hotkeys.unavailable
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_UnavailableHotkeyManager.cpp"
    LIBS capturo_hotkeys)

capturo_add_test(hotkeys.trigger
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ShortcutTrigger.cpp"
    LIBS capturo_hotkeys PkgConfig::XKBCOMMON)

# Global shortcuts through the real portal frontend, with the test back end as the desktop.
capturo_add_test(hotkeys.portal
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PortalHotkeyManager.cpp"
    LIBS capturo_hotkeys
    DISPLAY wayland
    ENV CAPTURO_TEST_PORTAL_SCREENSHOT=test)
