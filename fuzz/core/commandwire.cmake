# The wire form of commands needs only Qt Core, so the fuzzer compiles it directly instead of
# pulling in the local socket and the widgets the rest of the library needs.
capturo_add_fuzzer(fuzz_commandwire
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_commandwire.cpp"
            "${PROJECT_SOURCE_DIR}/src/core/Command.cpp"
            "${PROJECT_SOURCE_DIR}/src/core/CommandWire.cpp"
    LIBS Qt6::Core)
