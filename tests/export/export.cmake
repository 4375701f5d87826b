# One source, two runs: the pure file-name functions, and everything that encodes or writes files.
capturo_add_test(export.template
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ImageExport.cpp"
    LIBS capturo_export
    ARGS --group=template)
capturo_add_test(export.save
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ImageExport.cpp"
    LIBS capturo_export
    ARGS --group=save)
