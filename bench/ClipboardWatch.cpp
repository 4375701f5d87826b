#include "ClipboardWatch.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace capturo::bench {

void ClipboardWatch::clear()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("bench-cleared"));
}

std::optional<ClipboardWatch::Seen>
ClipboardWatch::waitForText(const QString &prefix, const QString &previous, int timeoutMs)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    std::optional<Clock::time_point> owned;
    std::optional<Seen> seen;
    QEventLoop loop;
    const auto look = [&] {
        if (seen)
            return;
        if (!owned && !clipboard->ownsClipboard())
            owned = Clock::now();
        const QString text = clipboard->text();
        if (text.startsWith(prefix) && text != previous) {
            seen = Seen{*owned, Clock::now(), text};
            loop.quit();
        }
    };
    const QMetaObject::Connection changes =
        QObject::connect(clipboard, &QClipboard::dataChanged, &loop, look);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(changes);
    return seen;
}

} // namespace capturo::bench
