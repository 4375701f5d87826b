capturo_add_test(app.launcher
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Launcher.cpp"
    LIBS capturo_core
    DISPLAY offscreen)
add_dependencies(tst_app_launcher capturo capturo_instance_probe)
target_compile_definitions(tst_app_launcher PRIVATE
    INSTANCE_PROBE="$<TARGET_FILE:capturo_instance_probe>")
