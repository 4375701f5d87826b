capturo_add_test(capture.session
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CaptureSession.cpp"
    LIBS capturo_capture)
# Overlays built while the capture waits, then given the frozen desktop, on a real X server.
capturo_add_test(capture.prepared_overlays
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PreparedOverlays.cpp"
    LIBS capturo_capture
    DISPLAY x11)
