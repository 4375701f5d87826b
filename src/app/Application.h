#pragma once

#include "app/Command.h"
#include "settings/AppSettings.h"

#include <QObject>
#include <QPointer>
#include <QSettings>

#include <memory>

class QNetworkAccessManager;

namespace capturo {

class HotkeyManager;
class MainWindow;

// The controller of the running instance: owns the long-lived components and carries out
// every Command, whatever its source.
class Application : public QObject
{
    Q_OBJECT

public:
    Application();
    ~Application() override;

    void handleCommand(const capturo::Command &command);

    [[nodiscard]] const AppSettings &currentSettings() const { return m_settings; }
    [[nodiscard]] MainWindow *mainWindow() const { return m_mainWindow.get(); }
    [[nodiscard]] HotkeyManager *hotkeyManager() const { return m_hotkeys.get(); }
    [[nodiscard]] bool hasTray() const { return m_hasTray; }

private:
    void onHotkeyActivated(capturo::CaptureMode mode);
    void onHotkeyStatusChanged();
    void showMainWindow();
    void logNotAvailableYet(const Command &command);

    QSettings m_store;
    AppSettings m_settings;
    bool m_hasTray = false;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace capturo
