# The update manifest reader and the version rules need only Qt Core, so the fuzzers compile
# them directly instead of pulling in the network and widget code of the rest of the library.
foreach(name updateinfo version)
    add_executable(fuzz_${name}
        "${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp"
        "${PROJECT_SOURCE_DIR}/src/update/UpdateInfo.cpp")
    target_include_directories(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(fuzz_${name} PRIVATE Qt6::Core)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endforeach()
