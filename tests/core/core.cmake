capturo_add_test(core.logging
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Logging.cpp"
    LIBS capturo_core)
add_dependencies(tst_core_logging capturo)

capturo_add_test(core.appearance
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Appearance.cpp"
    LIBS capturo_core)

capturo_add_test(core.sentence
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Sentence.cpp"
    LIBS capturo_core
    DISPLAY none)
