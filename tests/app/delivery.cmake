# Delivery rules in one process, with a fake clock and no desktop.
capturo_add_test(app.delivery
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CaptureDelivery.cpp"
    LIBS capturo_app)

capturo_add_test(app.nocapture
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_NoCaptureBackend.cpp"
    LIBS capturo_app
    ENV CAPTURO_HOTKEY_BACKEND=none)

capturo_add_test(app.capturewindows
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CaptureWindows.cpp"
    LIBS capturo_app
    DISPLAY x11
    ENV CAPTURO_HOTKEY_BACKEND=none)
# The tray (trayer) takes the icon back after a capture on its own time; a CPU-bound test
# running beside it (text recognition, say) can starve it past any fair limit.
set_tests_properties(app.capturewindows PROPERTIES RUN_SERIAL TRUE)

capturo_add_test(app.choosers
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Choosers.cpp"
    LIBS capturo_app
    ENV CAPTURO_HOTKEY_BACKEND=none)
