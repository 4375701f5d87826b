capturo_add_test(capture.session
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CaptureSession.cpp"
    LIBS capturo_capture)
