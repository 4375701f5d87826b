# The history file reader needs only Qt Core, so the fuzzer compiles it directly instead of
# pulling in the widgets and the network stack the rest of the library needs.
capturo_add_fuzzer(fuzz_historyfile
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_historyfile.cpp"
            "${PROJECT_SOURCE_DIR}/src/share/UploadEntry.cpp"
            "${PROJECT_SOURCE_DIR}/src/share/UploadHistoryFile.cpp"
    LIBS Qt6::Core)
