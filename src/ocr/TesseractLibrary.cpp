#include "ocr/TesseractLibrary.h"

#include "core/LogCategories.h"

#include <QCoreApplication>
#include <QLibrary>

#include <tesseract/version.h>

#include <mutex>

namespace capturo {

namespace {

struct Loaded
{
    const TesseractLibrary *library = nullptr;
    QString error;
};

template<typename Function> bool resolve(QLibrary &library, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(library.resolve(name));
    return *function != nullptr;
}

} // namespace

const TesseractLibrary *TesseractLibrary::instance(QString *error)
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // Debian's package of the version the program was built against.
        auto *library = new QLibrary(QStringLiteral("tesseract"), TESSERACT_MAJOR_VERSION);
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            qCWarning(lcText).noquote() << "Could not load Tesseract:" << library->errorString();
            loaded.error = QCoreApplication::translate(
                               "capturo::TextRecognizer",
                               "Capturo cannot read text: the Tesseract library is not installed. "
                               "Install the package %1 and try again.")
                               .arg(QStringLiteral("libtesseract%1").arg(TESSERACT_MAJOR_VERSION));
            delete library;
            return;
        }
        // Kept for the life of the process: readings may run until it ends.
        auto *functions = new TesseractLibrary;
        const bool complete =
            resolve(*library, "TessBaseAPICreate", &functions->create) &&
            resolve(*library, "TessBaseAPIDelete", &functions->destroy) &&
            resolve(*library, "TessBaseAPIInit2", &functions->init) &&
            resolve(*library, "TessBaseAPIEnd", &functions->end) &&
            resolve(*library, "TessBaseAPISetVariable", &functions->setVariable) &&
            resolve(*library, "TessBaseAPISetPageSegMode", &functions->setPageSegMode) &&
            resolve(*library, "TessBaseAPISetImage", &functions->setImage) &&
            resolve(*library, "TessBaseAPISetSourceResolution", &functions->setSourceResolution) &&
            resolve(*library, "TessBaseAPIGetUTF8Text", &functions->utf8Text) &&
            resolve(*library, "TessDeleteText", &functions->deleteText) &&
            resolve(*library, "TessBaseAPIClear", &functions->clear) &&
            resolve(*library, "TessBaseAPIRecognize", &functions->recognize) &&
            resolve(*library, "TessMonitorCreate", &functions->createMonitor) &&
            resolve(*library, "TessMonitorDelete", &functions->deleteMonitor) &&
            resolve(*library, "TessMonitorSetCancelFunc", &functions->setCancelFunction) &&
            resolve(*library, "TessMonitorSetCancelThis", &functions->setCancelData) &&
            resolve(*library, "TessBaseAPIGetIterator", &functions->iterator) &&
            resolve(*library, "TessResultIteratorDelete", &functions->deleteIterator) &&
            resolve(*library, "TessResultIteratorNext", &functions->next) &&
            resolve(*library, "TessResultIteratorGetUTF8Text", &functions->iteratorText) &&
            resolve(*library, "TessResultIteratorConfidence", &functions->confidence);
        if (!complete) {
            qCWarning(lcText) << "The Tesseract library lacks part of its C interface";
            loaded.error = QCoreApplication::translate(
                "capturo::TextRecognizer",
                "Capturo cannot read text: the installed Tesseract library is incomplete.");
            delete functions;
            return;
        }
        resolve(*library, "omp_set_max_active_levels", &functions->setMaxActiveLevels);
        loaded.library = functions;
    });
    if (!loaded.library && error)
        *error = loaded.error;
    return loaded.library;
}

} // namespace capturo
