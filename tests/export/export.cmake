# One source, two runs: the pure file-name functions, and everything that encodes or writes files.
capturo_add_test(export.template
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ImageExport.cpp"
    LIBS capturo_export
    ARGS --group=template)
capturo_add_test(export.save
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ImageExport.cpp"
    LIBS capturo_export
    ARGS --group=save)
# The PNG encoder against Qt's decoder and libpng's own, and on real screenshots kept beside
# the test for the size it must not exceed.
pkg_check_modules(LIBPNG_TEST REQUIRED IMPORTED_TARGET libpng)
capturo_add_test(export.png_encoder
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PngEncoder.cpp"
    LIBS capturo_export PkgConfig::LIBPNG_TEST)
target_compile_definitions(tst_export_png_encoder PRIVATE
    CAPTURO_PNG_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
# A copied image as another program pastes it, through the X clipboard.
capturo_add_test(export.clipboard_png
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_ImageMimeData.cpp"
    LIBS capturo_export
    DISPLAY x11)
# Independently compressed deflate streams joined into one, against zlib's and libdeflate's
# decoders.
capturo_add_test(export.deflate_join
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_DeflateJoin.cpp"
    LIBS capturo_export ZLIB::ZLIB PkgConfig::LIBDEFLATE)
# The decoder of screenshot services' PNGs against QImageReader, and the file kept with the
# decoded pixels.
capturo_add_test(export.png_decoder
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_PngDecoder.cpp"
    LIBS capturo_export PkgConfig::LIBDEFLATE)
