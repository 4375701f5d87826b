#include "app/Application.h"

#include "app/CaptureDelivery.h"
#include "app/ScreenClearance.h"
#include "capture/ScreenGrabber.h"
#include "capture/WindowList.h"
#include "core/LogCategories.h"
#include "core/ProductConstants.h"
#include "editor/EditorWindow.h"
#include "hotkeys/HotkeyManager.h"
#include "ocr/TextRecognizer.h"
#include "pin/PinWindow.h"
#include "settings/SettingsFileCheck.h"
#include "setup/SecretStore.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "shell/MainWindow.h"
#include "shell/Notifier.h"
#include "shell/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QNetworkAccessManager>
#include <QTimer>

namespace capturo {

Application::Application()
    : m_settings(AppSettings::load(m_store))
{
    // Before anything writes the settings back: a file that was not read cleanly is kept as
    // it was, so that whatever the reader misread can still be recovered by hand.
    const SettingsFileCheck::Backup settingsBackup =
        SettingsFileCheck::backUpIfUnclean(m_store.fileName());
    m_secrets = new SecretStore(QLatin1String(product::keychainService), this);
    m_grabber = createScreenGrabber();
    m_clearance = new ScreenClearance(&Application::isTrayIconWindow, this);
    connect(m_grabber.get(), &ScreenGrabber::waitingForPermission, this,
            &Application::showPermissionWait);
    m_windowList = createWindowList();

    if (TrayIcon::isAvailable()) {
        m_tray = new TrayIcon(this);
        connect(m_tray, &TrayIcon::commandRequested, this, &Application::handleCommand);
        m_tray->show();
    } else {
        qCInfo(lcApp) << "No system tray available; the main window will stay in charge.";
    }
    m_notifier = createNotifier(m_tray);
    qCInfo(lcApp).noquote() << "Notices:" << m_notifier->backendName();
    connect(m_notifier.get(), &Notifier::activated, this, [this] {
        if (m_pendingClick.run)
            m_pendingClick.run();
    });
    // With a tray, closing every window leaves the program running there.
    QGuiApplication::setQuitOnLastWindowClosed(!hasTray());

    m_mainWindow = std::make_unique<MainWindow>(hasTray());
    connect(m_mainWindow.get(), &MainWindow::commandRequested, this, &Application::handleCommand);

    m_hotkeys = createHotkeyManager();
    connect(m_hotkeys.get(), &HotkeyManager::activated, this, &Application::onHotkeyActivated);
    connect(m_hotkeys.get(), &HotkeyManager::statusChanged, this,
            &Application::onHotkeyStatusChanged);
    m_hotkeys->setHotkeys(m_settings.hotkeys);

    m_network = new QNetworkAccessManager(this);
    m_history = new UploadHistory(UploadHistory::defaultDirectory(), this);
    m_uploads = new UploadManager(m_history, m_network, this);
    connect(m_uploads, &UploadManager::uploaded, this, &Application::onUploaded);
    connect(m_uploads, &UploadManager::failed, this, &Application::onUploadFailed);
    connect(m_uploads, &UploadManager::shareUrlChanged, this, &Application::onShareUrlChanged);
    connect(m_uploads, &UploadManager::deleted, this, &Application::onUploadDeleted);
    connect(m_uploads, &UploadManager::secretsNeeded, this, &Application::needSecrets);
    m_uploads->setAwaitingSecrets(true);
    m_uploads->configure(m_settings, m_secretAccessKey, m_shortLinkApiKey);

    m_delivery = new CaptureDelivery(this);
    m_delivery->setUploads(
        {[this] { return uploadProblem(); },
         [this](ImageFormat format) {
             return m_uploads->reserve(format, m_settings.storage.pathTemplate, QString());
         },
         [this](const UploadManager::Reservation &reservation, QSize imageSize,
                const QImage &thumbnail, const QByteArray &bytes, bool kept, const QString &error) {
             startUpload(reservation, imageSize, thumbnail, bytes, kept, error);
         },
         [this](const QString &id, const QString &path) {
             recordSavedCopy(id, path);
         }});
    connect(m_delivery, &CaptureDelivery::delivered, this,
            [this](const QString &title, const QString &text, const QUrl &clickOpens) {
                notify(title, text, clickOpens.isValid() ? opener(clickOpens) : ClickAction());
            });
    connect(m_delivery, &CaptureDelivery::uploadUnavailable, this, [this](const QString &problem) {
        const auto openSettings = [this] {
            Command settings;
            settings.kind = Command::Settings;
            handleCommand(settings);
        };
        notify(tr("Not uploaded"), problem, {openSettings, tr("Open Settings")});
    });
    connect(m_delivery, &CaptureDelivery::failed, this, &Application::showError);

    if (!settingsBackup.path.isEmpty()) {
        showError(tr("Capturo could not read its settings file cleanly: %1. A copy was kept as "
                     "%2; settings that could not be read are back at their defaults.")
                      .arg(settingsBackup.problem, settingsBackup.path));
    } else if (!settingsBackup.error.isEmpty()) {
        showError(tr("Capturo could not read its settings file cleanly: %1. It could not keep a "
                     "copy of it either: %2")
                      .arg(settingsBackup.problem, settingsBackup.error));
    }

    // After the start command: a capture it starts is under way by then.
    QTimer::singleShot(0, this, &Application::afterStart);
    setupUpdates();
    checkLastRunVersion();
    if (!m_settings.onboardingDone)
        QTimer::singleShot(0, this, &Application::showOnboarding);
    qApp->installEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent *>(event)->file();
        if (path.endsWith(QLatin1String(".capturo"), Qt::CaseInsensitive)) {
            QTimer::singleShot(0, this, [this, path] {
                Command command;
                command.kind = Command::Import;
                command.path = path;
                handleCommand(command);
            });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

Application::~Application()
{
    // Withdraw the grabs before the windows go, while the display connection is certainly up.
    m_hotkeys.reset();
    delete m_session.data();
    qDeleteAll(pins());
    m_mainWindow.reset();
}

void Application::handleCommand(const Command &command)
{
    if (!command.activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", command.activationToken.toUtf8());

    switch (command.kind) {
    case Command::Show:
        showMainWindow();
        return;
    case Command::Background:
        if (!hasTray())
            showMainWindow();
        return;
    case Command::Quit:
        quitNow();
        return;
    case Command::Capture:
        requestCapture(command.mode, command.delayMs, command.action);
        return;
    case Command::Edit:
        if (command.path.isEmpty())
            chooseImage();
        else
            openImage(command.path);
        return;
    case Command::History:
        openHistory();
        return;
    case Command::Import:
        importSetupFile(command.path);
        return;
    case Command::Settings:
        openSettings();
        return;
    case Command::CheckUpdates:
        checkForUpdates();
        return;
    }
}

namespace {

// What keeps a file named on the command line from being opened; empty when nothing does.
QString fileProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Application::tr("There is no such file.");
    if (!info.isFile())
        return QCoreApplication::translate("capturo", "This is not a regular file.");
    if (!info.isReadable())
        return Application::tr("Capturo may not read it.");
    return {};
}

} // namespace

QString Application::refusalOf(const Command &command) const
{
    switch (command.kind) {
    case Command::Capture:
        if (m_capturing)
            return tr("A capture is already in progress; finish or cancel it first.");
        return {};
    case Command::Edit:
        if (const QString problem = command.path.isEmpty() ? QString() : fileProblem(command.path);
            !problem.isEmpty())
            return tr("Capturo could not open %1: %2")
                .arg(QDir::toNativeSeparators(command.path), problem);
        return {};
    case Command::Import:
        if (const QString problem = command.path.isEmpty() ? QString() : fileProblem(command.path);
            !problem.isEmpty())
            return tr("Capturo could not import %1: %2")
                .arg(QDir::toNativeSeparators(command.path), problem);
        return {};
    default:
        return {};
    }
}

void Application::quitNow()
{
    // Each editor asks about unsaved work first; a user who cancels keeps the program.
    for (EditorWindow *editor : editors()) {
        if (!editor->close())
            return;
    }
    qCInfo(lcApp) << "Quitting";
    // A reading of text stops at its next check; its answer is not wanted any more.
    if (m_textRecognizer)
        m_textRecognizer->cancel();
    // Not QCoreApplication::quit(): that first asks every top-level window to close and gives up
    // while any stays visible, such as a notice's balloon, leaving the program running with no
    // way to end it. exit() leaves every event loop, nested dialogs' too. Work still running
    // ends with its owners; an upload in flight keeps its pending copy for the next start.
    QCoreApplication::exit(0);
}

void Application::showMainWindow()
{
    m_mainWindow->showAndActivate();
}

void Application::onHotkeyActivated(CaptureMode mode)
{
    Command command;
    command.kind = Command::Capture;
    command.mode = mode;
    command.delayMs = 0;
    command.action = m_settings.hotkeyActions.value(mode, OutputAction::Default);
    handleCommand(command);
}

void Application::onHotkeyStatusChanged()
{
    const auto &failures = m_hotkeys->failures();
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        qCWarning(lcApp).noquote()
            << "Hotkey for" << captureModeName(it.key()) << ":" << it.value();
    // Where the desktop owns the shortcuts, the keys in the settings are not the ones that work.
    if (m_tray)
        m_tray->setHotkeys(m_hotkeys->desktopManagesShortcuts() ? QMap<CaptureMode, QKeySequence>()
                                                                : m_settings.hotkeys,
                           failures);
}

} // namespace capturo
