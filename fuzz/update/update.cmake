# The update manifest reader and the version rules need only Qt Core, so the fuzzers compile
# them directly instead of pulling in the network and widget code of the rest of the library.
foreach(name updateinfo version)
    capturo_add_fuzzer(fuzz_${name}
        SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp"
                "${PROJECT_SOURCE_DIR}/src/update/UpdateInfo.cpp"
        LIBS Qt6::Core)
endforeach()
