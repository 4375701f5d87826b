capturo_add_test(app.edit
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_EditEndToEnd.cpp"
    LIBS capturo_core
    DISPLAY x11
    TIMEOUT 120)
add_dependencies(tst_app_edit capturo)
