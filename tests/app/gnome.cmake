# The real program on a headless GNOME desktop with GNOME's own portal back ends.
capturo_add_test(app.gnome
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_GnomeEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY gnome
    TIMEOUT 180)
add_dependencies(tst_app_gnome capturo)
