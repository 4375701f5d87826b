# The platform services' factories: chosen from the session, forced by the overrides.
capturo_add_test(capture.backends
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Backends.cpp"
    LIBS capturo_capture
    DISPLAY x11)
add_dependencies(tst_capture_backends capture_window_probe)
target_compile_definitions(tst_capture_backends PRIVATE
    WINDOW_PROBE="$<TARGET_FILE:capture_window_probe>")
