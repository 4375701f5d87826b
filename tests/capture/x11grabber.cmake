# The X11 grabber against Qt's own grab on a real server: one screen, two monitors, scaled,
# and where the server cannot share memory. The second run's server has no MIT-SHM at all.
add_executable(capture_grab_probe "${CMAKE_CURRENT_LIST_DIR}/grab_probe.cpp")
target_link_libraries(capture_grab_probe PRIVATE capturo_capture Qt6::Gui PkgConfig::XCB)

foreach(variant x11grabber x11grabber_without_shm)
    set(server_args)
    if(variant STREQUAL "x11grabber_without_shm")
        set(server_args "CAPTURO_TEST_XVFB_ARGS=-extension MIT-SHM")
    endif()
    capturo_add_test(capture.${variant}
        SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_X11ScreenGrabber.cpp"
        LIBS PkgConfig::XCB PkgConfig::XCB_SHM
        DISPLAY x11
        ENV CAPTURO_TEST_SCREEN=1600x600x24 ${server_args})
    add_dependencies(tst_capture_${variant} capture_window_probe capture_grab_probe)
    target_compile_definitions(tst_capture_${variant} PRIVATE
        WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>"
        GRAB_PROBE="$<TARGET_FILE:capture_grab_probe>")
endforeach()
