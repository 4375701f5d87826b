# The settings reader and the file check need only Qt Core and Gui (key sequences, colours), so
# the fuzzer compiles them directly instead of pulling in the rest of the libraries they sit in.
capturo_add_fuzzer(fuzz_settingsfile
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_settingsfile.cpp"
            "${PROJECT_SOURCE_DIR}/src/core/Command.cpp"
            "${PROJECT_SOURCE_DIR}/src/settings/AppSettings.cpp"
            "${PROJECT_SOURCE_DIR}/src/settings/ImageFormat.cpp"
            "${PROJECT_SOURCE_DIR}/src/settings/SettingsFileCheck.cpp"
    LIBS Qt6::Core Qt6::Gui)
