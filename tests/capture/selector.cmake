capturo_add_test(capture.regionselector
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_RegionSelector.cpp"
    LIBS capturo_capture)
