# The real program in a Wayland desktop with the real portals (-wlr for screenshots, the test
# back end for global shortcuts): one output, and two side by side at scales 2 and 1.
foreach(variant wayland wayland_scaled)
    set(outputs 1920x1080@1)
    if(variant STREQUAL "wayland_scaled")
        set(outputs 1920x1080@2,1920x1080@1)
    endif()
    capturo_add_test(app.${variant}
        SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_WaylandEndToEnd.cpp"
        LIBS capturo_core
        DISPLAY wayland
        TIMEOUT 180
        ENV CAPTURO_TEST_OUTPUTS=${outputs})
    add_dependencies(tst_app_${variant} capturo)
endforeach()

# What the program makes of the screenshot portal's answers: the test back end answers.
capturo_add_test(app.wayland_decisions
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_WaylandDecisions.cpp"
    LIBS capturo_core
    DISPLAY wayland
    TIMEOUT 180
    ENV CAPTURO_TEST_PORTAL_SCREENSHOT=test)
add_dependencies(tst_app_wayland_decisions capturo)
