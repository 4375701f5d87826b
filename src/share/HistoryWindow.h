#pragma once

#include "share/UploadEntry.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QUrl;

namespace capturo {

class UploadHistory;
class UploadManager;

// The list of past uploads with their thumbnails. It reads the history, acts through the upload
// manager, and follows both while it is open.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int idRole = Qt::UserRole + 1;
    static constexpr int thumbnailWidth = 112;
    static constexpr int thumbnailHeight = 72;
    // Rows made before the window shows, enough to fill it; the rest follow from the event
    // loop a few milliseconds at a time, so that a long history opens at once.
    static constexpr int firstRows = 40;

    // The dialogs, the desktop's URL handler and the context menu's event loop block or leave
    // the program; tests put their own in place.
    using QuestionBox = std::function<QMessageBox::StandardButton(
        const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton)>;
    using WarningBox = std::function<void(const QString &title, const QString &text)>;
    using UrlOpener = std::function<bool(const QUrl &url)>;
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &globalPos)>;

    HistoryWindow(UploadHistory *history, UploadManager *manager, QWidget *parent = nullptr);

    void setQuestionBox(QuestionBox box);
    void setWarningBox(WarningBox box);
    void setUrlOpener(UrlOpener opener);
    void setMenuRunner(MenuRunner runner);

private:
    [[nodiscard]] const UploadEntry *entryFor(const QListWidgetItem *item) const;
    [[nodiscard]] const UploadEntry *currentEntry() const;
    [[nodiscard]] QListWidgetItem *itemFor(const QString &id) const;
    [[nodiscard]] QString statusText(const UploadEntry &entry) const;
    [[nodiscard]] QString detailsText(const UploadEntry &entry) const;
    void fillItem(QListWidgetItem *item, const UploadEntry &entry) const;
    void fillMore(int atMost, int budgetMs);
    void updateButtons();

    void entryAdded(const QString &id);
    void entryChanged(const QString &id);
    void entryRemoved(const QString &id);
    void deleteFailed(const QString &id, const QString &error);

    void copyLink();
    void openLink();
    void openFile();
    void retry();
    void deleteRemote();
    void remove();
    void activate(QListWidgetItem *item);
    void showContextMenu(const QPoint &position);
    void openEntryLink(const UploadEntry &entry);
    void openEntryFile(const UploadEntry &entry);

    QPointer<UploadHistory> m_history;
    QPointer<UploadManager> m_manager;
    QListWidget *m_list = nullptr;
    QHash<QString, QListWidgetItem *> m_items;
    // The entries as they were when the window opened, listed from m_nextRow on. Entries that
    // changed or went since are looked up again when their turn comes.
    QList<UploadEntry> m_unlisted;
    qsizetype m_nextRow = 0;
    QSet<QString> m_changedSinceOpening;
    QTimer m_fillTimer;
    QLabel *m_emptyLabel = nullptr;
    QPushButton *m_copyLink = nullptr;
    QPushButton *m_openLink = nullptr;
    QPushButton *m_openFile = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_remove = nullptr;
    QuestionBox m_questionBox;
    WarningBox m_warningBox;
    UrlOpener m_urlOpener;
    MenuRunner m_menuRunner;
};

} // namespace capturo
