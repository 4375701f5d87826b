// Copy Text and pins from the controller's side: reading a capture's text onto the clipboard, and
// keeping captures on the screen.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "ocr/TextRecognizer.h"
#include "pin/PinWindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace capturo {

namespace {

// A notification shows one line of the text; longer ones end in an ellipsis.
constexpr int shownCharacters = 80;

} // namespace

void Application::copyText(const QImage &image)
{
    if (!m_textRecognizer)
        m_textRecognizer = new TextRecognizer(this);
    // The newest Copy Text is the one the user waits for; a reading still under way is stopped
    // rather than making it wait its turn.
    m_textRecognizer->cancel();
    qCInfo(lcApp) << "Reading the text of" << image.width() << "x" << image.height();
    m_textRecognizer->recognize(image, m_settings.textLanguage, [this](const TextResult &result) {
        if (result.cancelled) {
            qCInfo(lcApp) << "Stopped reading text: a newer Copy Text or quitting took over";
            return;
        }
        if (!result.ok()) {
            showError(result.error);
            return;
        }
        if (result.text.isEmpty()) {
            qCInfo(lcApp) << "No text found; the clipboard is unchanged";
            notify(tr("No text found"),
                   tr("Capturo found no text in the capture. The clipboard was left as it was."),
                   {});
            return;
        }
        QGuiApplication::clipboard()->setText(result.text);
        const int lines = result.lineCount();
        qCInfo(lcApp) << "Copied" << lines << "lines of text";
        // Without a tray only the text of a notification is shown, so it holds the count too.
        // Lines the recogniser doubts are copied but not shown: they are mostly stray marks
        // read as letters.
        QString text = result.preview;
        if (text.size() > shownCharacters)
            text = text.left(shownCharacters - 1) + QChar(0x2026);
        if (text.isEmpty())
            text = tr("Capturo is unsure of what it read; check the text before using it.");
        else if (lines > 1)
            text += u' ' + tr("(and %n more line(s))", nullptr, lines - 1);
        notify(tr("Copied %n line(s) of text", nullptr, lines), text, {});
    });
}

QList<PinWindow *> Application::pins() const
{
    QList<PinWindow *> open;
    for (const QPointer<PinWindow> &pin : m_pins) {
        if (pin)
            open.append(pin.data());
    }
    return open;
}

void Application::openPin(const QImage &image, const QImage &pixels, double devicePixelRatio,
                          std::optional<QPoint> topLeft)
{
    auto *pin = new PinWindow(image, pixels, devicePixelRatio);
    connect(pin, &PinWindow::deliverRequested, this, &Application::deliver);
    m_pins.removeAll(QPointer<PinWindow>());
    m_pins.append(pin);
    if (topLeft)
        pin->placePictureAt(*topLeft);
    pin->show();
    pin->raise();
    pin->activateWindow();
    qCInfo(lcApp).nospace() << "Pinned " << image.width() << "x" << image.height() << " at "
                            << pin->pictureTopLeft().x() << "," << pin->pictureTopLeft().y();
}

} // namespace capturo
