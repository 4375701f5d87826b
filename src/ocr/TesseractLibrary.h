#pragma once

#include <QString>

#include <tesseract/capi.h>

namespace capturo {

// Tesseract's C interface, loaded when text is first read. A program that only hands a command
// to the running instance, or never reads text, then never maps the recogniser and the image
// libraries behind it.
class TesseractLibrary
{
public:
    // The library, loaded on the first call from any thread; null with `error` set when it
    // cannot be loaded.
    [[nodiscard]] static const TesseractLibrary *instance(QString *error);

    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIGetUTF8Text) utf8Text = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessMonitorCreate) createMonitor = nullptr;
    decltype(&TessMonitorDelete) deleteMonitor = nullptr;
    decltype(&TessMonitorSetCancelFunc) setCancelFunction = nullptr;
    decltype(&TessMonitorSetCancelThis) setCancelData = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) iteratorText = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    // OpenMP's, from the recogniser's own dependencies; null where Tesseract was built without it.
    void (*setMaxActiveLevels)(int) = nullptr;

private:
    TesseractLibrary() = default;
};

} // namespace capturo
