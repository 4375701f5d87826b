# The history file reader needs only Qt Core, so the fuzzer compiles it directly instead of
# pulling in the widgets and the network stack the rest of the library needs.
add_executable(fuzz_historyfile
    "${CMAKE_CURRENT_LIST_DIR}/fuzz_historyfile.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/UploadEntry.cpp"
    "${PROJECT_SOURCE_DIR}/src/share/UploadHistoryFile.cpp")
target_include_directories(fuzz_historyfile PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(fuzz_historyfile PRIVATE Qt6::Core)
target_compile_options(fuzz_historyfile PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_historyfile PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_historyfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
