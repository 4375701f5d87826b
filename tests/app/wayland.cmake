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
