# The real program in a Wayland desktop with the real portals (-wlr for screenshots, the test
# back end for global shortcuts).
capturo_add_test(app.wayland
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_WaylandEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY wayland
    TIMEOUT 180)
add_dependencies(tst_app_wayland capturo)
