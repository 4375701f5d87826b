# The real program on a headless Plasma desktop (KWin, KDE's portal back end and its shortcut
# service): support/plasma-session.sh.
capturo_add_test(app.plasma
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PlasmaEndToEnd.cpp"
        "${PROJECT_SOURCE_DIR}/tests/support/PlasmaSession.h"
        "${PROJECT_SOURCE_DIR}/tests/support/PlasmaSession.cpp"
    LIBS capturo_share_test_support
    DISPLAY plasma
    TIMEOUT 180)
add_dependencies(tst_app_plasma capturo)
