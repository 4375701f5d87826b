# The error document reader needs only Qt Core; the shown-text cleaner beside it lives with the
# reply reading and brings Qt Network along, still far less than the widgets of the library.
add_executable(fuzz_s3error
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_s3error.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/S3ErrorDocument.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/ServerAnswer.cpp")
target_include_directories(fuzz_s3error PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_s3error PRIVATE Qt6::Core Qt6::Network)
target_compile_options(fuzz_s3error PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_s3error PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_s3error PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
