#include "app/ScreenClearance.h"

#include "core/LogCategories.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace capturo {

ScreenClearance::ScreenClearance(WindowFilter ignored, QObject *parent)
    : QObject(parent)
    , m_ignored(std::move(ignored))
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &ScreenClearance::check);
    m_unmapLimit.setSingleShot(true);
    m_unmapLimit.setInterval(unmapLimitMs);
    connect(&m_unmapLimit, &QTimer::timeout, this, [this] {
        qCWarning(lcCapture) << "A window of ours was not reported off the screen within"
                             << unmapLimitMs << "ms; capturing anyway";
        m_sinceLastLeft.start();
        m_settle.start(settleMs);
    });
    qApp->installEventFilter(this);
}

ScreenClearance::~ScreenClearance()
{
    qApp->removeEventFilter(this);
}

const QWindow *ScreenClearance::showingWindow() const
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        // A hidden window may still be mapped until the display server has taken it down;
        // exposure only ends then.
        if ((window->isVisible() || window->isExposed()) && !(m_ignored && m_ignored(window)))
            return window;
    }
    return nullptr;
}

bool ScreenClearance::ownWindowsOnScreen() const
{
    if (const QWindow *window = showingWindow()) {
        qCInfo(lcCapture).noquote() << "Waiting for our window" << window->metaObject()->className()
                                    << window->objectName() << "to leave the screen";
        return true;
    }
    return m_sinceLastLeft.isValid() && m_sinceLastLeft.elapsed() < settleMs;
}

void ScreenClearance::whenClear(std::function<void()> done)
{
    m_done = std::move(done);
    m_sinceWaitStarted.start();
    m_unmapLimit.start();
    // Never at once: the caller may still be setting up what the grab needs.
    QTimer::singleShot(0, this, &ScreenClearance::check);
}

void ScreenClearance::cancel()
{
    m_done = nullptr;
    m_settle.stop();
    m_unmapLimit.stop();
}

void ScreenClearance::check()
{
    if (!m_done)
        return;
    if (showingWindow())
        return; // an expose event brings the next look
    m_unmapLimit.stop();
    const qint64 settled = m_sinceLastLeft.isValid() ? m_sinceLastLeft.elapsed() : settleMs;
    if (settled < settleMs) {
        m_settle.start(int(settleMs - settled));
        return;
    }
    finish();
}

void ScreenClearance::finish()
{
    std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    m_settle.stop();
    qCDebug(lcCapture) << "Our windows are off the screen after" << m_sinceWaitStarted.elapsed()
                       << "ms";
    done();
}

bool ScreenClearance::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose || event->type() == QEvent::Hide) {
        if (auto *window = qobject_cast<QWindow *>(watched);
            window && !window->isExposed() && !(m_ignored && m_ignored(window))) {
            // The filter sees the event before the window does; look once it has been taken in.
            m_sinceLastLeft.start();
            if (m_done && !m_settle.isActive())
                QTimer::singleShot(0, this, &ScreenClearance::check);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace capturo
