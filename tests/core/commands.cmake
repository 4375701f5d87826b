# Commands, the command line, the wire form and the single-instance channel.
capturo_add_test(core.commandline
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CommandLine.cpp"
    LIBS capturo_core
    DISPLAY none)

capturo_add_test(core.commandwire
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_CommandWire.cpp"
    LIBS capturo_core
    DISPLAY none)

# A stand-in for a second start of the program, so that the channel is tested between real
# processes without building the whole application.
add_executable(capturo_instance_probe "${CMAKE_CURRENT_LIST_DIR}/instance_probe.cpp")
target_link_libraries(capturo_instance_probe PRIVATE capturo_core)

capturo_add_test(core.singleinstance
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_SingleInstance.cpp"
    LIBS capturo_core
    DISPLAY none
    TIMEOUT 180)
target_compile_definitions(tst_core_singleinstance PRIVATE
    INSTANCE_PROBE="$<TARGET_FILE:capturo_instance_probe>")
add_dependencies(tst_core_singleinstance capturo_instance_probe)
