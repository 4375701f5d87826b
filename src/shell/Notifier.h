#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace capturo {

class TrayIcon;

// Where the program's notices appear: the desktop's notification service where one runs (its
// history and do-not-disturb then apply), else a balloon at the tray icon, else nowhere (the
// caller then shows the text in its own window).
class Notifier : public QObject
{
    Q_OBJECT

public:
    struct Notice
    {
        QString title;
        QString text;
        int timeoutMs = 4000;
        // What clicking the notice does, in a few words; empty when it does nothing.
        QString actionLabel;
        // Errors stay until the user dismisses them, where the service allows.
        bool critical = false;
    };

    using QObject::QObject;

    // Replaces the notice shown before, if any. False when nothing could show it.
    virtual bool show(const Notice &notice) = 0;
    // Takes a shown notice off the screen, before a capture.
    virtual void withdraw() = 0;
    // Whether a notice of this program may be on the screen now.
    [[nodiscard]] virtual bool showing() const = 0;
    [[nodiscard]] virtual QString backendName() const = 0;

Q_SIGNALS:
    // The user clicked the notice last shown, or chose its action.
    void activated();
};

// Chooses by what the session offers: the freedesktop service whenever one runs, else the
// tray's balloon (`tray` may be null), else none. CAPTURO_NOTICE_BACKEND=freedesktop|tray|none
// overrides the choice.
[[nodiscard]] std::unique_ptr<Notifier> createNotifier(TrayIcon *tray);

} // namespace capturo
