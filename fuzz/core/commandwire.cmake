# The wire form of commands needs only Qt Core, so the fuzzer compiles it directly instead of
# pulling in the local socket and the widgets the rest of the library needs.
add_executable(fuzz_commandwire
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_commandwire.cpp"
    "${PROJECT_SOURCE_DIR}/src/core/Command.cpp"
    "${PROJECT_SOURCE_DIR}/src/core/CommandWire.cpp")
target_include_directories(fuzz_commandwire PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_commandwire PRIVATE Qt6::Core)
target_compile_options(fuzz_commandwire PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_commandwire PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_commandwire PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
