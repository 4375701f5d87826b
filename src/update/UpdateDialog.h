#pragma once

#include "update/UpdateInfo.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace capturo {

class ReleaseNotesDocument;
class Updater;

// Offers an available version with its release notes; installs it through the updater, or
// opens its page when this copy cannot install it. Deletes itself when closed.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateDialog(const UpdateInfo &info, const QString &runningVersion, Updater *updater,
                 const QString &downloadFolder, QWidget *parent = nullptr);

    void showFailure(const QString &text);

    [[nodiscard]] QLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QProgressBar *progressBar() const { return m_progress; }
    [[nodiscard]] QPushButton *primaryButton() const { return m_primary; }
    [[nodiscard]] QPushButton *skipButton() const { return m_skip; }
    [[nodiscard]] QPushButton *laterButton() const { return m_later; }
    [[nodiscard]] QTextBrowser *notesView() const { return m_notes; }

Q_SIGNALS:
    void skipRequested(QString version);
    void quitRequested();
    // The release notes are read and shown (they are read away from the window).
    void notesShown();

private:
    void primaryClicked();
    void onProgress(qint64 received, qint64 total);
    void onDownloaded();
    void openDownloadPage();
    void showNotes(const QString &markdown);
    void openNotesLink(const QUrl &url);

    UpdateInfo m_info;
    Updater *m_updater;
    QString m_downloadFolder;
    bool m_canInstall = false;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_primary = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_later = nullptr;
    QTextBrowser *m_notes = nullptr;
    // Held here, not by the view: the view never owns a document set on it.
    std::shared_ptr<ReleaseNotesDocument> m_notesDocument;
};

} // namespace capturo
