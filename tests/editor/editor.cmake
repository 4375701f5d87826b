capturo_add_test(editor.canvas SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_EditorCanvas.cpp"
                 LIBS capturo_editor)
capturo_add_test(editor.readimage SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ReadImageFile.cpp"
                 LIBS capturo_editor TIMEOUT 300)
# The window sizes itself from the screen, so the test pins a 1920 × 1080 one.
capturo_add_test(editor.window SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_EditorWindow.cpp"
                 LIBS capturo_editor
                 ARGS -platform "offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/offscreen-1920x1080.json")
capturo_add_test(editor.window_x11 SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_EditorWindowX11.cpp"
                 LIBS capturo_editor DISPLAY x11)
