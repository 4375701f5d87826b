# The setup file parser needs only Qt Core and Gui (for the settings header it includes), so the
# fuzzer compiles it directly instead of pulling in the widgets the rest of the library needs.
add_executable(fuzz_setupfile
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_setupfile.cpp"
    "${PROJECT_SOURCE_DIR}/src/setup/SetupFile.cpp")
target_include_directories(fuzz_setupfile PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_setupfile PRIVATE Qt6::Core Qt6::Gui)
target_compile_options(fuzz_setupfile PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_setupfile PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_setupfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
