# Reading text: how well screen text is read (character error rate per kind of text), and what
# becomes of pictures without text, of missing language data, of text at the picture's edge, and
# of readings on a worker: their time limit, cancelling them, and large pictures read in parts.
capturo_add_test(ocr.quality
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextQuality.cpp"
    LIBS capturo_ocr
    TIMEOUT 300)

capturo_add_test(ocr.recognizer
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_TextRecognizer.cpp"
    LIBS capturo_ocr
    TIMEOUT 300)
