# The screenshot portal grabber on a real Wayland desktop with xdg-desktop-portal-wlr: one
# output, and two side by side at scales 2 and 1.
foreach(variant portal portal_scaled)
    set(outputs 1920x1080@1)
    if(variant STREQUAL "portal_scaled")
        set(outputs 1920x1080@2,1920x1080@1)
    endif()
    capturo_add_test(capture.${variant}
        SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PortalScreenGrabber.cpp"
        LIBS capturo_capture capturo_export
        DISPLAY wayland
        TIMEOUT 180
        ENV CAPTURO_TEST_OUTPUTS=${outputs})
endforeach()

# Every way the desktop can answer, behind the real frontend: the test back end answers.
capturo_add_test(capture.portal_decisions
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PortalDecisions.cpp"
    LIBS capturo_capture
    DISPLAY wayland
    ENV CAPTURO_TEST_PORTAL_SCREENSHOT=test CAPTURO_TEST_PORTAL_SHORTCUTS=none)
