# The decoder of the PNG files a desktop's screenshot service hands over, with the memory helper
# it fills its pixels through; Qt Core and Gui for QImage.
capturo_add_fuzzer(fuzz_pngdecoder
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_pngdecoder.cpp"
            "${PROJECT_SOURCE_DIR}/src/export/PngDecoder.cpp"
            "${PROJECT_SOURCE_DIR}/src/core/Memory.cpp"
    LIBS Qt6::Core Qt6::Gui PkgConfig::LIBDEFLATE)
