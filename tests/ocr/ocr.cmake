# Reading text: how well screen text is read (character error rate per kind of text), and what
# becomes of pictures without text, of missing language data and of readings on a worker.
capturo_add_test(ocr.quality
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextQuality.cpp"
    LIBS capturo_ocr
    TIMEOUT 300)

capturo_add_test(ocr.recognizer
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextRecognizer.cpp"
    LIBS capturo_ocr)
