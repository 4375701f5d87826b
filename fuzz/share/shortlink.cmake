# The short-link answer reader needs only Qt Core; the shown-text cleaner beside it lives with
# the reply reading and brings Qt Network along, still far less than the widgets of the library.
add_executable(fuzz_shortlink
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_shortlink.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/ShortLinkAnswer.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/ServerAnswer.cpp")
target_include_directories(fuzz_shortlink PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_shortlink PRIVATE Qt6::Core Qt6::Network)
target_compile_options(fuzz_shortlink PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_shortlink PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_shortlink PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
