// What the controller does about new versions: checking for them, offering them, and saying
// that the program was updated since the last run.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "update/UpdateChecker.h"
#include "update/UpdateDialog.h"
#include "update/UpdateInfo.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStandardPaths>

namespace capturo {

namespace {

// A test or a private release channel names its own manifest; the settings store can override
// the build's choice for one user.
QUrl manifestUrl(const QSettings &store)
{
    QString address = qEnvironmentVariable("CAPTURO_UPDATE_MANIFEST_URL");
    if (address.isEmpty())
        address = store.value(QStringLiteral("updates/manifestUrl")).toString();
    if (address.isEmpty())
        address = UpdateChecker::builtInManifestUrl();
    return QUrl(address, QUrl::TolerantMode);
}

} // namespace

void Application::setupUpdates()
{
    const QString running = QLatin1String(product::applicationVersion);
    m_updateChecker = new UpdateChecker(m_network, running, this);
    m_updater = new Updater(m_network, this);
    // Flatpak installations are updated by the Flatpak tools; without an address every check
    // says so.
    if (packagingKind() != PackagingKind::Flatpak)
        m_updateChecker->setManifestUrl(manifestUrl(m_store));
    connect(m_updateChecker, &UpdateChecker::updateAvailable, this,
            &Application::onUpdateAvailable);
    connect(m_updateChecker, &UpdateChecker::upToDate, this, [running](bool manual) {
        if (!manual)
            return;
        QMessageBox::information(nullptr, QStringLiteral("Capturo"),
                                 tr("You have the latest version of Capturo (%1).").arg(running));
    });
    connect(m_updateChecker, &UpdateChecker::checkFailed, this,
            [](const QString &error, bool manual) {
                if (manual)
                    QMessageBox::warning(nullptr, QStringLiteral("Capturo"), error);
            });
    m_updateChecker->setAutomatic(m_settings.checkForUpdates);
}

UpdateDialog *Application::updateDialog() const
{
    return m_updateDialog;
}

void Application::checkForUpdates()
{
    m_updateChecker->check(true);
}

void Application::onUpdateAvailable(const UpdateInfo &info, bool manual)
{
    if (manual) {
        showUpdateDialog(info);
        return;
    }
    if (info.version == m_settings.skippedVersion || m_updateDialog)
        return;
    if (!hasTray()) {
        showUpdateDialog(info);
        return;
    }
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(tr("Capturo %1 is available").arg(info.version),
           tr("Click to see what's new and update."), [this, info] { showUpdateDialog(info); });
    m_settings.showNotifications = shown;
}

void Application::showUpdateDialog(const UpdateInfo &info)
{
    if (m_updateDialog) {
        m_updateDialog->raise();
        m_updateDialog->activateWindow();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/updates");
    auto *dialog =
        new UpdateDialog(info, QLatin1String(product::applicationVersion), m_updater, folder);
    m_updateDialog = dialog;
    connect(dialog, &UpdateDialog::skipRequested, this, [this](const QString &version) {
        m_settings.skippedVersion = version;
        m_store.setValue(QStringLiteral("updates/skippedVersion"), version);
        m_store.sync();
    });
    connect(dialog, &UpdateDialog::quitRequested, this, [this] {
        qCInfo(lcApp) << "Quitting for the update";
        quitNow();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Application::checkLastRunVersion()
{
    const QString running = QLatin1String(product::applicationVersion);
    const QString last = m_store.value(QStringLiteral("updates/lastRunVersion")).toString();
    if (last == running)
        return;
    m_store.setValue(QStringLiteral("updates/lastRunVersion"), running);
    m_store.sync();
    // A first run and a downgrade are recorded silently.
    if (!last.isEmpty() && isNewer(running, last))
        notify(tr("Capturo was updated"), tr("You now have version %1.").arg(running), {});
}

} // namespace capturo
