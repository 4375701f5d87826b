# The short-link answer reader needs only Qt Core; the shown-text cleaner beside it lives with
# the reply reading and brings Qt Network along, still far less than the widgets of the library.
capturo_add_fuzzer(fuzz_shortlink
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_shortlink.cpp"
            "${PROJECT_SOURCE_DIR}/src/share/ShortLinkAnswer.cpp"
            "${PROJECT_SOURCE_DIR}/src/share/ServerAnswer.cpp"
    LIBS Qt6::Core Qt6::Network)
