capturo_add_test(share.historywindow
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_HistoryWindow.cpp"
    LIBS capturo_share_test_support)
