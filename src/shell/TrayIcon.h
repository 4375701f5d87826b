#pragma once

#include "core/Command.h"

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace capturo {

// The program's home where the desktop has a tray: every choice becomes a Command.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    [[nodiscard]] static bool isAvailable();
    void show();
    void showMessage(const QString &title, const QString &text, int timeoutMs = 4000);
    // Shows each capture entry's hotkey beside it: `hotkeys` as in the settings, without the
    // modes in `failures`, whose keys do not work.
    void setHotkeys(const QMap<CaptureMode, QKeySequence> &hotkeys,
                    const QMap<CaptureMode, QString> &failures = {});

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    [[nodiscard]] QSystemTrayIcon *systemTrayIcon() const { return m_icon; }

Q_SIGNALS:
    void commandRequested(capturo::Command command);
    void messageClicked();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void request(Command::Kind kind, CaptureMode mode = CaptureMode::Region);

    QSystemTrayIcon *m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QMap<CaptureMode, QAction *> m_captureActions;
};

} // namespace capturo
