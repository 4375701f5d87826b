capturo_add_test(shell.mainwindow
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_MainWindow.cpp"
    LIBS capturo_shell)
