# The pin window: where it stands, what the wheel, the pointer and the keys do, and what its
# menu hands back to the application.
capturo_add_test(pin.window
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PinWindow.cpp"
    LIBS capturo_pin)
