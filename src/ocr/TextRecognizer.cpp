#include "ocr/TextRecognizer.h"

#include "core/LogCategories.h"
#include "core/Memory.h"
#include "ocr/RecognitionImage.h"
#include "ocr/TesseractLibrary.h"
#include "ocr/TextLanguages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>

namespace capturo {

namespace {

// The texts are marked for the translation tools where they are written.
QString translated(const char *text)
{
    return QCoreApplication::translate("capturo::TextRecognizer", text);
}

// Screens are drawn at 96 dots per inch for each device pixel ratio of 1.
constexpr int screenDotsPerInch = 96;

// Long enough for a full screen of text on a slow machine; longer than anyone waits for a copy.
constexpr std::chrono::milliseconds defaultTimeLimit{60'000};

// A full-HD screen is read whole. The recogniser's layout analysis, and its search for
// paragraphs once the words are read, cannot be stopped and grow faster than the picture: on an
// 8K screen of small text the layout analysis alone took a minute and half a gigabyte, on a
// full-HD part of it a second or two.
constexpr qint64 maximumPartPixels = 2'100'000;
// Ground around each part read: a few letters' width at any scale.
constexpr int partMargin = 16;

// Below this (of 100) a line is more likely read wrong than right: the lower half of a title
// bar cut by the selection reads as letters nobody wrote, at 10 to 40.
constexpr float confidentLine = 60.0F;

// What stops a reading: a cancel since it was asked for, or its time running out. Read by the
// recogniser between words, from the reading's own thread.
struct Stop
{
    const std::atomic<quint64> *cancels = nullptr;
    quint64 cancelsBefore = 0;
    QDeadlineTimer deadline;

    [[nodiscard]] bool cancelled() const { return cancels->load() != cancelsBefore; }
    [[nodiscard]] bool due() const { return cancelled() || deadline.hasExpired(); }
};

bool stopRequested(void *stop, int /*words*/)
{
    return static_cast<const Stop *>(stop)->due();
}

TextResult cancelledResult()
{
    TextResult result;
    result.cancelled = true;
    result.error =
        translated(QT_TRANSLATE_NOOP("capturo::TextRecognizer", "Reading the text was cancelled."));
    return result;
}

TextResult timedOutResult(std::chrono::milliseconds limit)
{
    const int seconds = int(std::ceil(double(limit.count()) / 1000.0));
    TextResult result;
    result.timedOut = true;
    result.error = QCoreApplication::translate(
        "capturo::TextRecognizer",
        "Reading the text took longer than %n second(s), so Capturo stopped. Select a smaller "
        "area and try again.",
        nullptr, seconds);
    return result;
}

// Fills in why a reading stopped; false when it may go on.
bool stopped(const Stop &stop, std::chrono::milliseconds limit, TextResult &result)
{
    if (stop.cancelled()) {
        result = cancelledResult();
        return true;
    }
    if (stop.deadline.hasExpired()) {
        result = timedOutResult(limit);
        return true;
    }
    return false;
}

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

    // How many times readings were cancelled: a reading stops when it changes.
    std::atomic<quint64> cancels{0};
    QMutex mutex;
    const TesseractLibrary *library = nullptr;
    TessBaseAPI *api = nullptr;
    // What the loaded data is; empty until the first reading.
    QString directory;
    QString language;
};

std::chrono::milliseconds textTimeLimit()
{
    bool valid = false;
    const int milliseconds = qEnvironmentVariableIntValue("CAPTURO_TEXT_TIME_LIMIT_MS", &valid);
    return valid && milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : defaultTimeLimit;
}

TextRecognizer::TextRecognizer(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_shared<Engine>())
{}

struct TextRecognizer::Pending
{
    Callback done;
};

TextRecognizer::~TextRecognizer()
{
    // The worker finishes on the engine it shares, soon; nothing waits for it here, and no
    // callback runs.
    m_pending.clear();
    m_engine->cancels.fetch_add(1);
}

void TextRecognizer::cancel()
{
    m_engine->cancels.fetch_add(1);
    const QList<std::shared_ptr<Pending>> pending = m_pending;
    for (const std::shared_ptr<Pending> &reading : pending)
        answer(reading, cancelledResult());
}

void TextRecognizer::answer(const std::shared_ptr<Pending> &pending, const TextResult &result)
{
    // Each reading answers once: from its worker, its time limit or a cancel, whichever is first.
    if (!m_pending.removeOne(pending))
        return;
    pending->done(result);
}

void TextRecognizer::recognize(const QImage &image, const QString &language, Callback done)
{
    const Options options;
    auto pending = std::make_shared<Pending>(Pending{std::move(done)});
    m_pending.append(pending);

    auto *watcher = new QFutureWatcher<TextResult>(this);
    connect(watcher, &QFutureWatcher<TextResult>::finished, this, [this, watcher, pending] {
        watcher->deleteLater();
        // The recogniser's working memory for a large picture runs to hundreds of megabytes.
        releaseFreedMemory();
        answer(pending, watcher->result());
    });
    // Some of the recogniser's steps (the layout analysis, finding paragraphs) do not look at
    // the stop, and on a large picture run for seconds: the user hears at the limit all the
    // same, and the worker stops at its next chance.
    auto *limit = new QTimer(watcher);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this,
            [this, pending, options] { answer(pending, timedOutResult(options.timeLimit)); });
    limit->start(options.timeLimit);
    watcher->setFuture(QtConcurrent::run(
        [engine = m_engine, image, language, options, cancels = m_engine->cancels.load()] {
            return read(*engine, image, language, options, cancels);
        }));
}

TextResult TextRecognizer::recognizeNow(const QImage &image, const QString &language,
                                        Options options)
{
    return read(*m_engine, image, language, options, m_engine->cancels.load());
}

namespace {

// The first line of the recogniser's last reading that it is fairly sure of.
QString confidentFirstLine(const TesseractLibrary &tess, TessBaseAPI *api)
{
    TessResultIterator *line = tess.iterator(api);
    if (!line)
        return QString();
    QString text;
    do {
        if (tess.confidence(line, tesseract::RIL_TEXTLINE) < confidentLine)
            continue;
        char *utf8 = tess.iteratorText(line, tesseract::RIL_TEXTLINE);
        text = QString::fromUtf8(utf8 ? utf8 : "").trimmed();
        if (utf8)
            tess.deleteText(utf8);
    } while (text.isEmpty() && tess.next(line, tesseract::RIL_TEXTLINE));
    tess.deleteIterator(line);
    return text;
}

} // namespace

TextResult TextRecognizer::read(Engine &engine, const QImage &image, const QString &language,
                                Options options, quint64 cancels)
{
    TextResult result;
    const Stop stop{&engine.cancels, cancels, QDeadlineTimer(options.timeLimit)};
    if (stopped(stop, options.timeLimit, result))
        return result;
    if (!isValidTextLanguage(language)) {
        result.error = translated(QT_TRANSLATE_NOOP("capturo::TextRecognizer",
                                                    "\"%1\" is not the name of a text language."))
                           .arg(language);
        return result;
    }
    const QString directory = textDataDirectory();
    for (const QString &code : language.split(QLatin1Char('+'))) {
        if (!QFileInfo::exists(QDir(directory).filePath(code + QLatin1String(".traineddata")))) {
            result.error =
                translated(
                    QT_TRANSLATE_NOOP("capturo::TextRecognizer",
                                      "Capturo cannot read text in %1: its language data is not "
                                      "installed. Install the package %2 and try again."))
                    .arg(textLanguageLabel(code), textLanguagePackage(code));
            return result;
        }
    }
    if (image.isNull())
        return result;

    QElapsedTimer timer;
    timer.start();
    RecognitionImage prepared;
    QImage whole;
    QList<QRect> parts;
    if (options.prepare) {
        prepared = prepareForRecognition(image);
        parts = readingParts(prepared, maximumPartPixels);
    } else {
        whole = image.convertToFormat(QImage::Format_RGB888);
        parts = {whole.rect()};
    }
    if (stopped(stop, options.timeLimit, result))
        return result;

    // Waits here while another reading has its turn.
    const QMutexLocker lock(&engine.mutex);
    if (stopped(stop, options.timeLimit, result))
        return result;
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
                translated(
                    QT_TRANSLATE_NOOP("capturo::TextRecognizer",
                                      "Capturo could not load the language data for %1 from %2."))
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

    // The recogniser asks between words whether to stop.
    const std::unique_ptr<ETEXT_DESC, decltype(tess.deleteMonitor)> monitor(tess.createMonitor(),
                                                                            tess.deleteMonitor);
    tess.setCancelFunction(monitor.get(), &stopRequested);
    tess.setCancelData(monitor.get(), const_cast<Stop *>(&stop));

    QStringList texts;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (stopped(stop, options.timeLimit, result))
            break;
        const QRect part = parts.at(i);
        qCDebug(lcText).nospace() << "Reading part " << i + 1 << " of " << parts.size() << " ("
                                  << part.width() << "x" << part.height() << ")";
        const QImage input = options.prepare ? withMargin(prepared.grey, part, partMargin) : whole;
        tess.setImage(api, input.constBits(), input.width(), input.height(), input.depth() / 8,
                      int(input.bytesPerLine()));
        tess.setSourceResolution(api, screenDotsPerInch * prepared.scale);
        if (tess.recognize(api, monitor.get()) != 0) {
            tess.clear(api);
            if (!stopped(stop, options.timeLimit, result))
                result.error = translated(QT_TRANSLATE_NOOP(
                    "capturo::TextRecognizer", "Capturo could not read the text of the picture."));
            break;
        }
        char *utf8 = tess.utf8Text(api);
        texts.append(QString::fromUtf8(utf8 ? utf8 : ""));
        if (utf8)
            tess.deleteText(utf8);
        if (result.preview.isEmpty())
            result.preview = confidentFirstLine(tess, api);
        tess.clear(api);
    }
    if (!result.ok()) {
        qCInfo(lcText).nospace() << "Stopped reading " << image.width() << "x" << image.height()
                                 << " after " << timer.elapsed() << " ms: "
                                 << (result.cancelled  ? "cancelled"
                                     : result.timedOut ? "out of time"
                                                       : "failed");
        return result;
    }
    // Parts end at a gutter or between lines: each begins a paragraph of its own.
    result.text = tidied(texts.join(QStringLiteral("\n\n")));
    qCDebug(lcText).nospace() << "Read " << result.lineCount() << " lines from " << image.width()
                              << "x" << image.height() << " in " << parts.size() << " parts (marks "
                              << prepared.glyphHeight << " px, scale " << prepared.scale
                              << ", inverted " << prepared.inverted << ") in " << timer.elapsed()
                              << " ms";
    return result;
}

} // namespace capturo
