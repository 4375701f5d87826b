# A pointer device for the headless Wayland desktop's seat (see seat/seat_pointer.cpp).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
if(WAYLAND_CLIENT_FOUND)
    add_executable(capturo_seat_pointer "${CMAKE_CURRENT_LIST_DIR}/seat/seat_pointer.cpp")
    target_link_libraries(capturo_seat_pointer PRIVATE PkgConfig::WAYLAND_CLIENT)
else()
    message(WARNING "libwayland-dev is missing: the Wayland tests will fail until it is installed")
endif()
# The Wayland session starts it from beside the test portal back end, which every Wayland
# test depends on.
if(TARGET capturo_seat_pointer)
    cmake_language(DEFER CALL add_dependencies capturo_test_portal capturo_seat_pointer)
endif()
