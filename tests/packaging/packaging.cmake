# Install rules, the launcher and MIME type on a desktop, the Debian package, completions and
# the English catalogue. The install test leaves its staged tree for the tests that look
# things up in an install.
set(packaging_stage "${PROJECT_BINARY_DIR}/packaging/stage")

add_test(NAME packaging.install
         COMMAND "${CAPTURO_RUN_TEST}" --display=none --
                 "${CMAKE_CURRENT_LIST_DIR}/install.sh" "${PROJECT_BINARY_DIR}"
                 "${PROJECT_SOURCE_DIR}" "${packaging_stage}")
set_tests_properties(packaging.install PROPERTIES TIMEOUT 120 FIXTURES_SETUP packaging_stage)

capturo_add_test(packaging.autostart_icon
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_AutostartIcon.cpp"
    LIBS capturo_settings Qt6::Svg
    FIXTURES packaging_stage)
target_compile_definitions(tst_packaging_autostart_icon PRIVATE STAGE_DIR="${packaging_stage}")

# Both touch what the system has installed: the package installs into it, and the MIME test
# must not find a package installed meanwhile.
add_test(NAME packaging.deb
         COMMAND "${CAPTURO_RUN_TEST}" --display=none --
                 "${CMAKE_CURRENT_LIST_DIR}/deb.sh" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
add_test(NAME packaging.mime_open
         COMMAND "${CAPTURO_RUN_TEST}" --display=x11 --
                 "${CMAKE_CURRENT_LIST_DIR}/mime_open.sh" "${PROJECT_BINARY_DIR}"
                 "${PROJECT_SOURCE_DIR}")
set_tests_properties(packaging.deb PROPERTIES TIMEOUT 300 RESOURCE_LOCK capturo_system_package)
set_tests_properties(packaging.mime_open PROPERTIES TIMEOUT 120 RESOURCE_LOCK capturo_system_package
                     LABELS x11)

add_test(NAME packaging.completions
         COMMAND "${CAPTURO_RUN_TEST}" --display=none --
                 "${CMAKE_CURRENT_LIST_DIR}/completions.sh" $<TARGET_FILE:capturo>
                 "${PROJECT_SOURCE_DIR}")
set_tests_properties(packaging.completions PROPERTIES TIMEOUT 60)

capturo_add_test(packaging.plurals
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_EnglishPlurals.cpp"
    LIBS Qt6::Core
    DISPLAY none)
add_dependencies(tst_packaging_plurals capturo_program_lrelease)
target_compile_definitions(tst_packaging_plurals PRIVATE
    ENGLISH_CATALOGUE="${capturo_built_translations}/capturo_en.qm"
    LUPDATE="$<TARGET_FILE:Qt6::lupdate>"
    SOURCE_DIR="${PROJECT_SOURCE_DIR}")
