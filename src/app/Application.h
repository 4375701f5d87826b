#pragma once

#include "annotate/EditableImage.h"
#include "annotate/Style.h"
#include "capture/CaptureSession.h"
#include "capture/DesktopSnapshot.h"
#include "core/Command.h"
#include "settings/AppSettings.h"
#include "share/UploadManager.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QUrl>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QWidget;
class QWindow;

namespace capturo {

class CaptureDelivery;
class EditorWindow;
class HistoryWindow;
class OnboardingWizard;
class PinWindow;
class ScreenClearance;
class TextRecognizer;
class SettingsDialog;
class HotkeyManager;
class MainWindow;
class Notifier;
class ScreenGrabber;
class WindowList;
class SecretStore;
class TrayIcon;
class UploadHistory;
class UploadManager;
class UpdateChecker;
class UpdateDialog;
class Updater;
struct UpdateInfo;

// The controller of the running instance: owns the long-lived components and carries out
// every Command, whatever its source.
class Application : public QObject
{
    Q_OBJECT

public:
    // What clicking a notice does, and what the desktop's notice calls that.
    struct ClickAction
    {
        ClickAction() = default;
        template <typename Run>
            requires std::invocable<Run>
        ClickAction(Run run, QString label = {})
            : run(std::move(run))
            , label(std::move(label))
        {}
        std::function<void()> run;
        QString label;
    };
    static constexpr int defaultNoticeMs = 4000;
    // A countdown notice leaves this long before its grab, and stays at least this long.
    static constexpr int noticeClearanceMs = 600;
    static constexpr int minimumNoticeMs = 400;

    Application();
    ~Application() override;

    void handleCommand(const capturo::Command &command);
    // Why `command` would not be carried out now, for a later start to print; empty when it
    // will be. Quick, for it is asked while that start waits.
    [[nodiscard]] QString refusalOf(const capturo::Command &command) const;
    // Ends the program whatever is shown or running; only unsaved editors are asked first.
    void quitNow();

    // Capture and delivery.
    void requestCapture(CaptureMode mode, int delayMs, OutputAction action);
    void grab(CaptureMode mode);
    void captureWithDesktopTool();
    void deliver(const QImage &image, OutputAction action);

    // Editors.
    void openEditorWindow(const annotate::EditableImage &content);
    void openImage(const QString &path);
    void chooseImage();
    void openHistory();

    // Copy Text and pins.
    void copyText(const QImage &image);
    // `pixels` is what the pin's Copy Text reads; `topLeft` where the picture was on the desktop,
    // none when the desktop is to place it.
    void openPin(const QImage &image, const QImage &pixels, double devicePixelRatio,
                 std::optional<QPoint> topLeft);
    [[nodiscard]] QList<PinWindow *> pins() const;

    // Settings and setup files.
    void applySettings(const AppSettings &settings, const QHash<QString, QString> &secrets);
    void importSetupFile(const QString &path);
    void showOnboarding();
    void openSettings();

    // Updates.
    void checkForUpdates();
    void showUpdateDialog(const capturo::UpdateInfo &info);

    // Notifications: the desktop's notification service, a tray balloon, or the main window's
    // status line without either.
    void notify(const QString &title, const QString &text, ClickAction action,
                int timeoutMs = defaultNoticeMs);
    void showError(const QString &text);
    void showWaitingNotice();
    [[nodiscard]] static ClickAction opener(const QUrl &url);

    [[nodiscard]] const AppSettings &currentSettings() const { return m_settings; }
    [[nodiscard]] MainWindow *mainWindow() const { return m_mainWindow.get(); }
    [[nodiscard]] HotkeyManager *hotkeyManager() const { return m_hotkeys.get(); }
    [[nodiscard]] TrayIcon *trayIcon() const { return m_tray; }
    [[nodiscard]] bool hasTray() const { return m_tray != nullptr; }
    [[nodiscard]] bool isCapturing() const { return m_capturing; }
    [[nodiscard]] CaptureSession *captureSession() const { return m_session; }
    [[nodiscard]] UploadManager *uploadManager() const { return m_uploads; }
    [[nodiscard]] QList<EditorWindow *> editors() const;
    [[nodiscard]] UploadHistory *uploadHistory() const { return m_history; }
    [[nodiscard]] UpdateChecker *updateChecker() const { return m_updateChecker; }
    [[nodiscard]] Updater *updater() const { return m_updater; }
    [[nodiscard]] UpdateDialog *updateDialog() const;

private:
    void onHotkeyActivated(capturo::CaptureMode mode);
    void onHotkeyStatusChanged();
    void showMainWindow();

    void hideWindowsForCapture();
    void hideTransientNotices();
    [[nodiscard]] static bool isTrayIconWindow(const QWindow *window);
    void captureDone();
    void handleGrab(CaptureMode mode, bool usedDesktopTool, const DesktopSnapshot &snapshot,
                    const QString &error, bool cancelled, bool permissionDenied);
    void startCaptureSession(const DesktopSnapshot &snapshot, CaptureMode mode,
                             std::unique_ptr<CaptureSession> prepared = nullptr);
    // `place` is where the image was on the desktop, for a pin; `region` the last region to keep.
    void finishGrab(const QImage &image, double ratio, const QRect &region,
                    const QRect &place = QRect());
    void rememberLastRegion(const QRect &rect);
    void saveAnnotateStyle(const annotate::Style &style);
    [[nodiscard]] QString uploadProblem() const;
    void startUpload(const UploadManager::Reservation &reservation, QSize imageSize,
                     const QImage &thumbnail, const QByteArray &bytes, bool kept,
                     const QString &encodeError);
    void recordSavedCopy(const QString &uploadId, const QString &path);
    // `unanswered`: the desktop's question went unanswered, rather than answered no.
    void showScreenshotPermissionDialog(bool unanswered = false);
    // While the desktop asks the user whether screenshots are allowed, the program says so.
    void showPermissionWait();
    // Ends that notice when the grab is back; true when it took the grab's outcome over.
    bool settlePermissionQuestion(CaptureMode mode, bool succeeded, bool unanswered);

    void setupUpdates();
    void onUpdateAvailable(const capturo::UpdateInfo &info, bool manual);
    void checkLastRunVersion();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The keychain is read only when something needs the keys, and never while a capture is
    // being taken: a keychain that asks the user would put its dialog into the picture.
    void needSecrets();
    void secretsRead(const QHash<QString, QString> &values, const QString &error);
    void afterStart();
    void announceHistoryDamage();
    void announceLostUploads(const QStringList &ids);
    void onUploaded(const QString &id);
    void onUploadFailed(const QString &id, const QString &error, bool willRetry);
    // How a final failure ends: the image back where its dead link was, or that link's fate.
    void announceUploadFailure(const QString &error, bool imageBack, bool linkOnClipboard);
    void onShareUrlChanged(const QString &id, const QString &url, const QString &reason);
    void onUploadDeleted(const QString &id);

    QSettings m_store;
    AppSettings m_settings;
    SecretStore *m_secrets = nullptr;
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<WindowList> m_windowList;
    TrayIcon *m_tray = nullptr;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    QNetworkAccessManager *m_network = nullptr;
    UploadHistory *m_history = nullptr;
    UploadManager *m_uploads = nullptr;
    CaptureDelivery *m_delivery = nullptr;
    UpdateChecker *m_updateChecker = nullptr;
    Updater *m_updater = nullptr;

    ScreenClearance *m_clearance = nullptr;
    bool m_capturing = false;
    // A message shown in the main window while no tray can show it, waiting for the capture.
    bool m_noticeWaiting = false;
    OutputAction m_pendingAction = OutputAction::Default;
    QPointer<CaptureSession> m_session;
    // Made while a capture waits for the screen to settle; it becomes m_session if the grab
    // opens overlays.
    std::unique_ptr<CaptureSession> m_preparedSession;
    struct HiddenWindow
    {
        QPointer<QWidget> widget;
        QRect geometry;
    };
    QList<HiddenWindow> m_hiddenWindows;
    ClickAction m_pendingClick;
    // Uploads whose link this program put on the clipboard, with the link it put there.
    QHash<QString, QString> m_clipboardUploads;
    // Uploads whose first failure the user has been told of; the retries that follow are not.
    QSet<QString> m_uploadsToldRetrying;
    QPointer<QWidget> m_permissionDialog;
    bool m_permissionQuestionOpen = false;
    bool m_questionShowedMainWindow = false;
    QList<QPointer<EditorWindow>> m_editors;
    QList<QPointer<PinWindow>> m_pins;
    TextRecognizer *m_textRecognizer = nullptr;
    QPointer<HistoryWindow> m_historyWindow;
    bool m_reviewingSetupFile = false;
    bool m_choosingImage = false;
    QPointer<OnboardingWizard> m_onboarding;
    QPointer<SettingsDialog> m_settingsDialog;
    QPointer<UpdateDialog> m_updateDialog;

    // Secrets live only here and in the keychain, never in the settings store.
    QString m_secretAccessKey;
    QString m_shortLinkApiKey;
    // Known once the keychain answered without an error, or once new keys were applied.
    bool m_secretsKnown = false;
    bool m_secretsReading = false;
    // Asked for during the start or a capture; read once that is over.
    bool m_secretsWanted = false;
    bool m_started = false;
    // Keys applied before the keychain was read; a later read must not undo them.
    QSet<QString> m_secretsApplied;
    QString m_keychainError;
};

} // namespace capturo
