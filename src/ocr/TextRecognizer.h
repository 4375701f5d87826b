#pragma once

#include <QImage>
#include <QObject>
#include <QString>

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

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] QString firstLine() const;
};

// Reads the text of captures with Tesseract. The language data stays loaded between readings,
// since loading it takes longer than reading a small capture.
class TextRecognizer : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const TextResult &)>;
    struct Options
    {
        // Grey, scaled up when the text is small, dark on light; off only to measure what
        // that gains.
        bool prepare = true;
    };

    explicit TextRecognizer(QObject *parent = nullptr);
    ~TextRecognizer() override;

    // Reads on a worker thread; `done` runs exactly once on this object's thread, unless this
    // object is destroyed first. Readings take turns: the recogniser reads one picture at a time.
    void recognize(const QImage &image, const QString &language, Callback done);
    // Reads on the calling thread.
    [[nodiscard]] TextResult recognizeNow(const QImage &image, const QString &language,
                                          Options options);
    [[nodiscard]] TextResult recognizeNow(const QImage &image, const QString &language)
    {
        return recognizeNow(image, language, Options());
    }

private:
    struct Engine;
    [[nodiscard]] static TextResult read(Engine &engine, const QImage &image,
                                         const QString &language, Options options);

    // Shared with readings still running on a worker when this object goes.
    std::shared_ptr<Engine> m_engine;
};

} // namespace capturo
