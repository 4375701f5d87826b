# Printing commands without a display, and the diagnostics report on a real one.
add_test(NAME core.nodisplay
         COMMAND "${CAPTURO_RUN_TEST}" --display=none --
                 "${CMAKE_CURRENT_LIST_DIR}/nodisplay.sh" $<TARGET_FILE:capturo> none)
add_test(NAME core.display
         COMMAND "${CAPTURO_RUN_TEST}" --display=x11 --
                 "${CMAKE_CURRENT_LIST_DIR}/nodisplay.sh" $<TARGET_FILE:capturo> x11)
set_tests_properties(core.nodisplay core.display PROPERTIES TIMEOUT 120)
set_property(TEST core.display APPEND PROPERTY LABELS x11)
