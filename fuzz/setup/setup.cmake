# The setup file parser needs only Qt Core and Gui (for the settings header it includes), so the
# fuzzer compiles it directly instead of pulling in the widgets the rest of the library needs.
capturo_add_fuzzer(fuzz_setupfile
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_setupfile.cpp"
            "${PROJECT_SOURCE_DIR}/src/setup/SetupFile.cpp"
    LIBS Qt6::Core Qt6::Gui)
