capturo_add_test(diagnostics.report
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Diagnostics.cpp"
    LIBS capturo_diagnostics
    DISPLAY x11
    ENV CAPTURO_TEST_SCREEN=2560x800x24)
