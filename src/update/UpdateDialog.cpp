#include "update/UpdateDialog.h"

#include "core/Appearance.h"
#include "update/ReleaseNotesDocument.h"
#include "update/Updater.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace capturo {

UpdateDialog::UpdateDialog(const UpdateInfo &info, const QString &runningVersion, Updater *updater,
                           const QString &downloadFolder, QWidget *parent)
    : QDialog(parent)
    , m_info(info)
    , m_updater(updater)
    , m_downloadFolder(downloadFolder)
{
    m_canInstall = info.url.isValid() && !info.sha256.isEmpty() &&
                   Updater::installMethod() != Updater::InstallMethod::Unsupported;

    setWindowTitle(tr("Capturo Update"));
    setWindowIcon(applicationIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 420);

    auto *layout = new QVBoxLayout(this);
    auto *title =
        new QLabel(tr("<b>Capturo %1 is available</b>").arg(info.version.toHtmlEscaped()), this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    layout->addWidget(title);

    QString versionText = tr("You have version %1.").arg(runningVersion);
    if (info.released.isValid()) {
        versionText +=
            QLatin1Char(' ') +
            tr("Released %1.").arg(QLocale().toString(info.released, QLocale::LongFormat));
    }
    auto *version = new QLabel(versionText, this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    layout->addWidget(version);

    m_notes = new QTextBrowser(this);
    m_notes->setObjectName(QStringLiteral("notes"));
    // The view would load a local file a link names into itself; links are opened here.
    m_notes->setOpenLinks(false);
    connect(m_notes, &QTextBrowser::anchorClicked, this, &UpdateDialog::openNotesLink);
    if (info.notes.trimmed().isEmpty())
        m_notes->setPlainText(tr("No release notes."));
    else
        showNotes(info.notes);
    layout->addWidget(m_notes, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    layout->addWidget(m_status);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->hide();
    layout->addWidget(m_progress);

    auto *buttons = new QDialogButtonBox(this);
    m_primary =
        buttons->addButton(m_canInstall ? tr("Install and Restart") : tr("Open Download Page"),
                           QDialogButtonBox::AcceptRole);
    m_primary->setDefault(true);
    m_skip = buttons->addButton(tr("Skip This Version"), QDialogButtonBox::DestructiveRole);
    m_later = buttons->addButton(tr("Later"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_primary, &QPushButton::clicked, this, &UpdateDialog::primaryClicked);
    connect(m_skip, &QPushButton::clicked, this, [this] {
        Q_EMIT skipRequested(m_info.version);
        close();
    });
    connect(m_later, &QPushButton::clicked, this, [this] {
        m_updater->cancel();
        close();
    });
    // Only "Later" stops a download; closing the window some other way leaves it running.
    connect(m_updater, &Updater::progress, this, &UpdateDialog::onProgress);
    connect(m_updater, &Updater::downloaded, this, &UpdateDialog::onDownloaded);
    connect(m_updater, &Updater::failed, this, &UpdateDialog::showFailure);
}

void UpdateDialog::showNotes(const QString &markdown)
{
    auto *watcher = new QFutureWatcher<std::shared_ptr<ReleaseNotesDocument>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_notesDocument = watcher->result();
        m_notes->setDocument(m_notesDocument.get());
        Q_EMIT notesShown();
    });
    watcher->setFuture(QtConcurrent::run(&ReleaseNotesDocument::fromMarkdown, markdown,
                                         m_notes->font(), thread()));
}

void UpdateDialog::openNotesLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        QDesktopServices::openUrl(url);
}

void UpdateDialog::primaryClicked()
{
    if (!m_canInstall) {
        openDownloadPage();
        close();
        return;
    }
    m_primary->setEnabled(false);
    m_skip->setEnabled(false);
    clearStatusStyle(m_status);
    m_status->setText(tr("Downloading…"));
    m_status->show();
    m_progress->setRange(0, 0);
    m_progress->show();
    m_updater->download(m_info, m_downloadFolder);
}

void UpdateDialog::openDownloadPage()
{
    QDesktopServices::openUrl(m_info.page.isValid() ? m_info.page : m_info.url);
}

void UpdateDialog::onProgress(qint64 received, qint64 total)
{
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(received * 1000 / total));
    }
    m_status->setText(
        tr("Downloading… %1")
            .arg(QLocale().formattedDataSize(received, 2, QLocale::DataSizeIecFormat)));
}

void UpdateDialog::onDownloaded()
{
    m_status->setText(tr("Installing…"));
    QString error;
    if (m_updater->install(&error))
        Q_EMIT quitRequested();
    else
        showFailure(error);
}

void UpdateDialog::showFailure(const QString &text)
{
    m_progress->hide();
    setStatusStyle(m_status, StatusError);
    m_status->setText(text);
    m_status->show();
    m_canInstall = false;
    m_primary->setText(tr("Open Download Page"));
    m_primary->setEnabled(m_info.page.isValid() || m_info.url.isValid());
    m_skip->setEnabled(true);
}

} // namespace capturo
