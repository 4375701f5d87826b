#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace capturo {

// What was read from a picture: its text (lines joined by "\n", a blank line between
// paragraphs; empty when the picture holds none), or a translated reason why nothing could be
// read.
struct TextResult
{
    QString text;
    QString error;
    // The first line read with some confidence, to show what was read; empty when every line is
    // doubtful. The text holds the doubtful lines too.
    QString preview;
    // Set with `error` when the reading was stopped by its time limit, or by `cancel`.
    bool timedOut = false;
    bool cancelled = false;

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] QString firstLine() const;
};

// How long a reading may take before it is stopped: a minute, or the milliseconds in the
// environment variable CAPTURO_TEXT_TIME_LIMIT_MS.
[[nodiscard]] std::chrono::milliseconds textTimeLimit();

// Reads the text of captures with Tesseract. The language data stays loaded between readings,
// since loading it takes longer than reading a small capture.
class TextRecognizer : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const TextResult &)>;
    struct Options
    {
        // Grey, scaled up when the text is small, dark on light, read in parts when large;
        // off only to measure what that gains.
        bool prepare = true;
        std::chrono::milliseconds timeLimit = textTimeLimit();
    };

    explicit TextRecognizer(QObject *parent = nullptr);
    // Stops the readings under way without waiting for them; their callbacks do not run.
    ~TextRecognizer() override;

    // Reads on a worker thread; `done` runs exactly once on this object's thread, unless this
    // object is destroyed first: with the text, or at the time limit with `timedOut` set even
    // when the recogniser is still finishing a step it cannot stop in. Readings take turns: the
    // recogniser reads one picture at a time.
    void recognize(const QImage &image, const QString &language, Callback done);
    // Reads on the calling thread.
    [[nodiscard]] TextResult recognizeNow(const QImage &image, const QString &language,
                                          Options options);
    [[nodiscard]] TextResult recognizeNow(const QImage &image, const QString &language)
    {
        return recognizeNow(image, language, Options());
    }
    // Stops every reading asked for so far, under way or waiting its turn; call it on this
    // object's thread. Those of `recognize` answer at once, with `cancelled` set, before this
    // returns; the worker lets go of the recogniser within moments. Readings asked for later are
    // read as usual. A reading of `recognizeNow` on another thread stops too.
    void cancel();

private:
    struct Engine;
    struct Pending;
    void answer(const std::shared_ptr<Pending> &pending, const TextResult &result);
    [[nodiscard]] static TextResult read(Engine &engine, const QImage &image,
                                         const QString &language, Options options, quint64 cancels);

    // Shared with readings still running on a worker when this object goes.
    std::shared_ptr<Engine> m_engine;
    // The readings of `recognize` not answered yet.
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace capturo
