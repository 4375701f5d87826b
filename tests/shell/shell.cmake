capturo_add_test(shell.mainwindow
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_MainWindow.cpp"
    LIBS capturo_shell)

capturo_add_test(shell.trayicon
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TrayIcon.cpp"
    LIBS capturo_shell)
