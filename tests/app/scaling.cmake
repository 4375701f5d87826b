# The windows at the common desktop scales.
foreach(scale 1 1.5 2)
    string(REPLACE "." "_" tag "${scale}")
    capturo_add_test(app.scaling_${tag}
        SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Scaling.cpp"
        LIBS capturo_app
        DISPLAY x11
        ENV QT_SCALE_FACTOR=${scale} CAPTURO_HOTKEY_BACKEND=none)
endforeach()
