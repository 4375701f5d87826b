#include "ocr/TextRecognizer.h"

#include "core/LogCategories.h"
#include "ocr/RecognitionImage.h"
#include "ocr/TesseractLibrary.h"
#include "ocr/TextLanguages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

namespace capturo {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("capturo::TextRecognizer", text);
}

// Screens are drawn at 96 dots per inch for each device pixel ratio of 1.
constexpr int screenDotsPerInch = 96;

// Lines without trailing blanks; no blank lines at either end and at most one between
// paragraphs.
QString tidied(const QString &text)
{
    QStringList lines;
    bool blank = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype end = [&line] {
            qsizetype n = line.size();
            while (n > 0 && line.at(n - 1).isSpace())
                --n;
            return n;
        }();
        if (end == 0) {
            blank = !lines.isEmpty();
            continue;
        }
        if (blank)
            lines.append(QString());
        blank = false;
        lines.append(line.left(end));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int TextResult::lineCount() const
{
    int count = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        count += line.trimmed().isEmpty() ? 0 : 1;
    return count;
}

QString TextResult::firstLine() const
{
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed().toString();
    }
    return QString();
}

struct TextRecognizer::Engine
{
    ~Engine()
    {
        if (api)
            library->destroy(api);
    }

    QMutex mutex;
    const TesseractLibrary *library = nullptr;
    TessBaseAPI *api = nullptr;
    // What the loaded data is; empty until the first reading.
    QString directory;
    QString language;
};

TextRecognizer::TextRecognizer(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_shared<Engine>())
{}

TextRecognizer::~TextRecognizer() = default;

void TextRecognizer::recognize(const QImage &image, const QString &language, Callback done)
{
    auto *watcher = new QFutureWatcher<TextResult>(this);
    connect(watcher, &QFutureWatcher<TextResult>::finished, this,
            [watcher, done = std::move(done)] {
                watcher->deleteLater();
                done(watcher->result());
            });
    watcher->setFuture(QtConcurrent::run([engine = m_engine, image, language] {
        return read(*engine, image, language, Options());
    }));
}

TextResult TextRecognizer::recognizeNow(const QImage &image, const QString &language,
                                        Options options)
{
    return read(*m_engine, image, language, options);
}

TextResult TextRecognizer::read(Engine &engine, const QImage &image, const QString &language,
                                Options options)
{
    TextResult result;
    if (!isValidTextLanguage(language)) {
        result.error = translated("\"%1\" is not the name of a text language.").arg(language);
        return result;
    }
    const QString directory = textDataDirectory();
    for (const QString &code : language.split(QLatin1Char('+'))) {
        if (!QFileInfo::exists(QDir(directory).filePath(code + QLatin1String(".traineddata")))) {
            result.error = translated("Capturo cannot read text in %1: its language data is not "
                                      "installed. Install the package %2 and try again.")
                               .arg(textLanguageLabel(code), textLanguagePackage(code));
            return result;
        }
    }
    if (image.isNull())
        return result;

    QElapsedTimer timer;
    timer.start();
    RecognitionImage prepared;
    QImage input;
    if (options.prepare) {
        prepared = prepareForRecognition(image);
        input = prepared.grey;
    } else {
        input = image.convertToFormat(QImage::Format_RGB888);
    }

    const QMutexLocker lock(&engine.mutex);
    if (!engine.api) {
        engine.library = TesseractLibrary::instance(&result.error);
        if (!engine.library)
            return result;
        engine.api = engine.library->create();
    }
    const TesseractLibrary &tess = *engine.library;
    TessBaseAPI *api = engine.api;

    // Tesseract asks OpenMP for up to ten threads per line. On a desktop's few cores they spin
    // against each other and the user's programs: on two busy cores a reading took four times as
    // long as on one thread. Settings made here hold for this thread's readings only.
    if (tess.setMaxActiveLevels)
        tess.setMaxActiveLevels(0);

    if (engine.directory != directory || engine.language != language) {
        engine.directory.clear();
        engine.language.clear();
        tess.end(api);
        if (tess.init(api, QFile::encodeName(directory).constData(), language.toUtf8().constData(),
                      tesseract::OEM_DEFAULT) != 0) {
            result.error =
                translated("Capturo could not load the language data for %1 from %2.")
                    .arg(textLanguageLabel(language), QDir::toNativeSeparators(directory));
            return result;
        }
        // Its progress and warnings would only clutter the program's output.
        tess.setVariable(api, "debug_file", "/dev/null");
        // Screen fonts draw straight and curly quotes almost alike, and text copied from a screen
        // goes into terminals and code as often as into prose, where a curly quote breaks it.
        tess.setVariable(api, "tessedit_char_blacklist", "\u2018\u2019\u201c\u201d");
        engine.directory = directory;
        engine.language = language;
    }
    // A prepared picture has dark text on a light ground everywhere; reading doubtful lines a
    // second time turned over would only cost time.
    tess.setVariable(api, "tessedit_do_invert", options.prepare ? "0" : "1");
    // A screen region holds columns, panels and stray labels as often as one block of text.
    tess.setPageSegMode(api, tesseract::PSM_AUTO);
    tess.setImage(api, input.constBits(), input.width(), input.height(), input.depth() / 8,
                  int(input.bytesPerLine()));
    tess.setSourceResolution(api, screenDotsPerInch * prepared.scale);
    char *utf8 = tess.utf8Text(api);
    const QString text = QString::fromUtf8(utf8 ? utf8 : "");
    if (utf8)
        tess.deleteText(utf8);
    tess.clear(api);
    result.text = tidied(text);
    qCDebug(lcText).nospace() << "Read " << result.lineCount() << " lines from " << image.width()
                              << "x" << image.height() << " (marks " << prepared.glyphHeight
                              << " px, scale " << prepared.scale << ", inverted "
                              << prepared.inverted << ") in " << timer.elapsed() << " ms";
    return result;
}

} // namespace capturo
