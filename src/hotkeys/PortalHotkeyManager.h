#pragma once

#include "hotkeys/HotkeyManager.h"
#include "portal/PortalShortcut.h"

#include <QDBusMessage>

#include <memory>

namespace capturo {

inline constexpr char portalHotkeyBackendName[] = "portal";

// Global shortcuts through the desktop's portal, as Wayland desktops offer them: the program
// proposes an id, a description and a preferred key per capture mode, and the desktop decides
// which key (if any) it binds and tells which one.
class PortalHotkeyManager final : public HotkeyManager
{
    Q_OBJECT

public:
    explicit PortalHotkeyManager(QObject *parent = nullptr);
    ~PortalHotkeyManager() override;

    void setHotkeys(const QMap<CaptureMode, QKeySequence> &table) override;
    [[nodiscard]] bool desktopManagesShortcuts() const override { return true; }
    [[nodiscard]] QString backendName() const override;
    [[nodiscard]] QMap<CaptureMode, QString> desktopTriggers() const override;

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);
    void onSessionClosed(const QDBusMessage &message);
    void onPortalGone();

private:
    void bindNext();
    void createSession();
    void bind(const QMap<CaptureMode, QKeySequence> &table);
    [[nodiscard]] static QList<portal::PortalShortcut>
    portalShortcuts(const QMap<CaptureMode, QKeySequence> &table);
    void closeSession();
    void takeShortcuts(const QVariant &shortcuts);
    void finishBinding(const QString &problem);

    QString m_session;
    QMap<CaptureMode, QKeySequence> m_wanted;
    QMap<CaptureMode, QKeySequence> m_attempted;
    QMap<CaptureMode, QKeySequence> m_bound;
    QMap<CaptureMode, QString> m_triggers;
    bool m_busy = false;
    bool m_haveBound = false;
};

// True when the session bus has a portal that offers global shortcuts.
[[nodiscard]] bool globalShortcutsPortalAvailable();

} // namespace capturo
