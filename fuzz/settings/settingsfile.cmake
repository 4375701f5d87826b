# The settings reader and the file check need only Qt Core and Gui (key sequences, colours), so
# the fuzzer compiles them directly instead of pulling in the rest of the libraries they sit in.
add_executable(fuzz_settingsfile
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_settingsfile.cpp"
    "${PROJECT_SOURCE_DIR}/src/core/Command.cpp"
    "${PROJECT_SOURCE_DIR}/src/settings/AppSettings.cpp"
    "${PROJECT_SOURCE_DIR}/src/settings/ImageFormat.cpp"
    "${PROJECT_SOURCE_DIR}/src/settings/SettingsFileCheck.cpp")
target_include_directories(fuzz_settingsfile PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_settingsfile PRIVATE Qt6::Core Qt6::Gui)
target_compile_options(fuzz_settingsfile PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_settingsfile PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_settingsfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
