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
