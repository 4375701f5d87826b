# A delayed capture counts the seconds down; the notices go to the log without a tray.
capturo_add_test(app.countdown
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_Countdown.cpp"
    LIBS capturo_app
    DISPLAY x11
    ENV CAPTURO_HOTKEY_BACKEND=none CAPTURO_NOTICE_BACKEND=none)
# The program's English catalogue gives the plural forms the user reads.
add_dependencies(tst_app_countdown capturo_program_lrelease)
target_compile_definitions(tst_app_countdown PRIVATE
    ENGLISH_CATALOGUE="${capturo_built_translations}/capturo_en.qm")
