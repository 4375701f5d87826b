# Install rules: the program and what a desktop needs to offer it. The icons are installed by
# src/resources, the translations by CapturoTranslations.
include(GNUInstallDirs)

set(capturo_app_id example.ostrane.Capturo)
set(capturo_data "${PROJECT_SOURCE_DIR}/data")

install(TARGETS capturo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS capturo_program RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}")
install(FILES "${capturo_data}/${capturo_app_id}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${capturo_data}/${capturo_app_id}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${capturo_data}/${capturo_app_id}.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages")
install(FILES "${capturo_data}/completions/capturo.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME capturo)
install(FILES "${capturo_data}/completions/_capturo"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
install(FILES "${capturo_data}/completions/capturo.fish"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")

# The manual page is the program's own --help, so the two never disagree; the version is given
# so that the page is titled by the command name rather than by the name --version prints. help2man runs the
# freshly built program in the C locale with private folders: a build must neither translate
# the page nor leave a log in the builder's home.
find_program(CAPTURO_HELP2MAN help2man)
find_program(CAPTURO_GZIP gzip)
if(NOT CAPTURO_HELP2MAN OR NOT CAPTURO_GZIP)
    message(FATAL_ERROR "help2man and gzip are needed to build the manual page: install them "
                        "with `bash scripts/install-deps.sh`.")
endif()
set(capturo_man_folder "${PROJECT_BINARY_DIR}/share/man/man1")
set(capturo_man_home "${PROJECT_BINARY_DIR}/help2man-home")
add_custom_command(OUTPUT "${capturo_man_folder}/capturo.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${capturo_man_folder}" "${capturo_man_home}"
    COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM --unset=LANGUAGE LC_ALL=C "HOME=${capturo_man_home}"
            "XDG_CONFIG_HOME=${capturo_man_home}" "XDG_DATA_HOME=${capturo_man_home}"
            "XDG_CACHE_HOME=${capturo_man_home}" "XDG_RUNTIME_DIR=${capturo_man_home}"
            "${CAPTURO_HELP2MAN}" --no-info --locale=C "--version-string=${PROJECT_VERSION}"
            "--name=capture, annotate and share screenshots"
            "--include=${capturo_data}/capturo.h2m"
            "--output=${capturo_man_folder}/capturo.1" $<TARGET_FILE:capturo>
    COMMAND "${CAPTURO_GZIP}" -9nf "${capturo_man_folder}/capturo.1"
    DEPENDS capturo "${capturo_data}/capturo.h2m"
    VERBATIM)
add_custom_target(capturo_manual ALL DEPENDS "${capturo_man_folder}/capturo.1.gz")
install(FILES "${capturo_man_folder}/capturo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# What only a Debian package carries, in its own component so that an ordinary install, and a
# distribution's own packaging, never get them: the copyright file in Debian's format and the
# two changelogs, compressed the way Debian's tools expect.
set(capturo_package_docs "${PROJECT_BINARY_DIR}/package-docs")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" capturo_license)
string(STRIP "${capturo_license}" capturo_license)
string(REGEX REPLACE "\n\n" "\n.\n" capturo_license "${capturo_license}")
string(REGEX REPLACE "\n" "\n " capturo_license " ${capturo_license}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" capturo_copyright_line "${capturo_license}")
set(capturo_copyright "${CMAKE_MATCH_1}")
configure_file("${capturo_data}/debian/copyright.in" "${capturo_package_docs}/copyright" @ONLY)
string(TIMESTAMP capturo_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${capturo_data}/debian/changelog.in" "${capturo_package_docs}/changelog.Debian"
               @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${capturo_package_docs}/changelog" COPYONLY)
add_custom_command(
    OUTPUT "${capturo_package_docs}/changelog.Debian.gz" "${capturo_package_docs}/changelog.gz"
    COMMAND "${CAPTURO_GZIP}" -9nkf "${capturo_package_docs}/changelog.Debian"
            "${capturo_package_docs}/changelog"
    DEPENDS "${capturo_package_docs}/changelog.Debian" "${capturo_package_docs}/changelog"
    VERBATIM)
add_custom_target(capturo_package_docs ALL
    DEPENDS "${capturo_package_docs}/changelog.Debian.gz" "${capturo_package_docs}/changelog.gz")
install(FILES "${capturo_package_docs}/copyright" "${capturo_package_docs}/changelog.Debian.gz"
              "${capturo_package_docs}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/capturo"
        COMPONENT debian-package EXCLUDE_FROM_ALL)
