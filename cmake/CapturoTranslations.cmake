# Translations through Qt's own CMake functions.
#
# translations/capturo.ts is the template a translator starts a new language from.
# translations/capturo_en.ts holds only the English plural forms: the source texts write
# "%n second(s)", and the English catalogue turns that into "1 second" and "3 seconds".
# After changing user-visible texts, build `update_translations`: it rewrites both files
# from the sources, and the changes are committed with the code.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
include(GNUInstallDirs)

file(GLOB_RECURSE capturo_translatable_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")
# No line numbers, so that the files change only when a text does.
set(capturo_lupdate_options -locations none -no-obsolete -source-language en)

qt_add_lupdate(capturo_template
    TS_FILES "${PROJECT_SOURCE_DIR}/translations/capturo.ts"
    SOURCES ${capturo_translatable_sources}
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/src"
    OPTIONS ${capturo_lupdate_options})
qt_add_lupdate(capturo_english
    TS_FILES "${PROJECT_SOURCE_DIR}/translations/capturo_en.ts"
    SOURCES ${capturo_translatable_sources}
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/src"
    OPTIONS ${capturo_lupdate_options} -pluralonly)

# The catalogues sit in the build tree where they will sit in an install, relative to the
# program, so that an uninstalled build and any install prefix find them alike.
file(RELATIVE_PATH capturo_translations_from_program
     "/prefix/${CMAKE_INSTALL_LIBEXECDIR}" "/prefix/${CMAKE_INSTALL_DATADIR}/capturo/translations")
set(capturo_catalogues
    "${PROJECT_SOURCE_DIR}/translations/capturo_en.ts")
get_filename_component(capturo_built_translations
    "${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/${capturo_translations_from_program}" ABSOLUTE)
set_source_files_properties(${capturo_catalogues} PROPERTIES
    OUTPUT_LOCATION "${capturo_built_translations}")
qt_add_lrelease(capturo_program
    TS_FILES ${capturo_catalogues}
    QM_FILES_OUTPUT_VARIABLE capturo_qm_files)
target_compile_definitions(capturo_program PRIVATE
    CAPTURO_TRANSLATIONS_FROM_PROGRAM="${capturo_translations_from_program}")
install(FILES ${capturo_qm_files} DESTINATION "${CMAKE_INSTALL_DATADIR}/capturo/translations")
