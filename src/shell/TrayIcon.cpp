#include "shell/TrayIcon.h"

#include "core/Appearance.h"
#include "core/PlatformInfo.h"

#include <QMenu>

namespace capturo {

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(std::make_unique<QMenu>())
{
    m_icon->setIcon(applicationIcon());
    m_icon->setToolTip(QStringLiteral("Capturo"));

    for (const CaptureMode mode : allCaptureModes) {
        QAction *action = m_menu->addAction(captureModeLabel(mode), this,
                                            [this, mode] { request(Command::Capture, mode); });
        // The key is a hint only: pressing it is the hotkey manager's business, and the menu
        // must not take it as a shortcut of its own.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        m_captureActions.insert(mode, action);
    }
    m_menu->addSeparator();
    m_menu->addAction(tr("Open Image in Editor…"), this, [this] { request(Command::Edit); });
    m_menu->addAction(tr("Upload History"), this, [this] { request(Command::History); });
    m_menu->addSeparator();
    m_menu->addAction(tr("Open Capturo"), this, [this] { request(Command::Show); });
    m_menu->addAction(tr("Settings…"), this, [this] { request(Command::Settings); });
    // A Flatpak is updated by its own store, never by the program.
    if (packagingKind() != PackagingKind::Flatpak)
        m_menu->addAction(tr("Check for Updates…"), this,
                          [this] { request(Command::CheckUpdates); });
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Capturo"), this, [this] { request(Command::Quit); });
    m_icon->setContextMenu(m_menu.get());

    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::show()
{
    m_icon->show();
}

void TrayIcon::showMessage(const QString &title, const QString &text, int timeoutMs)
{
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

void TrayIcon::setHotkeys(const QMap<CaptureMode, QKeySequence> &hotkeys,
                          const QMap<CaptureMode, QString> &failures)
{
    for (auto it = m_captureActions.cbegin(); it != m_captureActions.cend(); ++it)
        it.value()->setShortcut(failures.contains(it.key()) ? QKeySequence()
                                                            : hotkeys.value(it.key()));
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        request(Command::Capture, CaptureMode::Region);
    else if (reason == QSystemTrayIcon::DoubleClick)
        request(Command::Show);
}

void TrayIcon::request(Command::Kind kind, CaptureMode mode)
{
    Command command;
    command.kind = kind;
    if (kind == Command::Capture)
        command.mode = mode;
    Q_EMIT commandRequested(command);
}

} // namespace capturo
