capturo_add_test(annotate.items SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Items.cpp"
                 LIBS capturo_annotate)
capturo_add_test(annotate.document SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Document.cpp"
                 LIBS capturo_annotate)
capturo_add_test(annotate.toolcontroller SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ToolController.cpp"
                 LIBS capturo_annotate)
capturo_add_test(annotate.toolbar SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Toolbar.cpp"
                 LIBS capturo_annotate)
capturo_add_test(annotate.textinput SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextInput.cpp"
                 LIBS capturo_annotate capturo_core)

# The stress test builds its own copy of the annotation engine with AddressSanitizer and
# UndefinedBehaviorSanitizer, so every ordinary test run checks item lifetimes under undo.
file(GLOB annotate_stress_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/src/annotate/*.cpp" "${PROJECT_SOURCE_DIR}/src/annotate/*.h")
add_executable(tst_annotate_stress "${CMAKE_CURRENT_LIST_DIR}/tst_Stress.cpp"
               ${annotate_stress_sources})
target_include_directories(tst_annotate_stress PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(tst_annotate_stress PRIVATE Qt6::Test Qt6::Gui Qt6::Widgets)
target_compile_options(tst_annotate_stress PRIVATE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
target_link_options(tst_annotate_stress PRIVATE -fsanitize=address,undefined)
add_test(NAME annotate.stress
         COMMAND "${CAPTURO_RUN_TEST}" --display=offscreen -- $<TARGET_FILE:tst_annotate_stress>)
set_tests_properties(annotate.stress PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
