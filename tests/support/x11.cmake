# Watching and driving a real X server from tests and benchmarks: windows mapped and painted
# (DAMAGE), keys and the pointer (XTEST).
pkg_check_modules(XCB_TEST_DRIVER REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-damage xcb-xtest)
add_library(capturo_x11_test_support STATIC
    "${CMAKE_CURRENT_LIST_DIR}/WindowPaintWatcher.h" "${CMAKE_CURRENT_LIST_DIR}/WindowPaintWatcher.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FakeInput.h" "${CMAKE_CURRENT_LIST_DIR}/FakeInput.cpp")
target_include_directories(capturo_x11_test_support PUBLIC "${CMAKE_CURRENT_LIST_DIR}/..")
target_link_libraries(capturo_x11_test_support PUBLIC Qt6::Core PkgConfig::XCB_TEST_DRIVER)
# DesktopDriver, in every test's support library, moves the mouse through XTEST.
target_link_libraries(capturo_test_support PUBLIC capturo_x11_test_support)
