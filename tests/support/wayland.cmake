# The headless Wayland session's own parts: the portal back end it registers beside the real
# ones (support/portal), and the helpers that drive the session and that back end from tests.
add_executable(capturo_test_portal
    "${CMAKE_CURRENT_LIST_DIR}/portal/main.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/BoundShortcut.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ControlAdaptor.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ControlAdaptor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/GlobalShortcutsAdaptor.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/GlobalShortcutsAdaptor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ImplRequest.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ImplRequest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ImplSession.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ImplSession.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ScreenshotAdaptor.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/ScreenshotAdaptor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/portal/TestPortalBackend.h"
    "${CMAKE_CURRENT_LIST_DIR}/portal/TestPortalBackend.cpp")
target_link_libraries(capturo_test_portal PRIVATE Qt6::DBus)

add_library(capturo_wayland_test_support STATIC
    "${CMAKE_CURRENT_LIST_DIR}/TestPortal.h" "${CMAKE_CURRENT_LIST_DIR}/TestPortal.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WaylandSession.h" "${CMAKE_CURRENT_LIST_DIR}/WaylandSession.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GnomeSession.h" "${CMAKE_CURRENT_LIST_DIR}/GnomeSession.cpp")
target_link_libraries(capturo_wayland_test_support PUBLIC capturo_test_support Qt6::DBus)
target_precompile_headers(capturo_wayland_test_support REUSE_FROM capturo_test_pch)
