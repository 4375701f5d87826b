capturo_add_test(capture.snapshot
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_DesktopSnapshot.cpp"
    LIBS capturo_capture)

# Windows of another process with known titles, places and colours.
add_executable(capture_window_probe "${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp")
target_link_libraries(capture_window_probe PRIVATE Qt6::Widgets PkgConfig::XCB)

capturo_add_test(capture.windowlist
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_WindowList.cpp"
    LIBS capturo_capture
    DISPLAY x11
    ENV CAPTURO_TEST_SCREEN=1600x900x24)
add_dependencies(tst_capture_windowlist capture_window_probe)
target_compile_definitions(tst_capture_windowlist PRIVATE
    WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>")
capturo_add_test(capture.imagesplit
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_DesktopImageSplit.cpp"
    LIBS capturo_capture)
