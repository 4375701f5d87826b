# A Debian package through CPack:  cmake --build build && (cd build && cpack)
# The library dependencies come from dpkg-shlibdeps; what the program loads at run time
# without linking it (Qt's translations, the Wayland platform) is recommended by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME capturo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Ostrane)
set(CPACK_PACKAGE_CONTACT "Ostrane <capturo@ostrane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture, annotate and share screenshots")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The program and its desktop files, then the copyright file and changelogs that only the
# package carries.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian-package;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://docs.ostrane.example/capturo")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The text recogniser is loaded when text is first read, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtesseract5")
# Copy Text reads English unless another language is chosen; its data is not a library, so
# dpkg-shlibdeps cannot find it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring | kwalletmanager")
# The synopsis line comes from the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Capturo takes a screenshot of a region, a window, a screen, all screens or
the last region again, on a frozen copy of the desktop. It marks the
screenshot up with arrows, shapes, text, numbered steps, blurring and
cropping, and copies it, saves it, opens it in its editor or uploads it to
S3-compatible storage with a short link on the clipboard. It lives in the
system tray, answers global hotkeys on X11, and takes commands from the
command line.")

include(CPack)
