#include "share/HistoryWindow.h"

#include "core/Appearance.h"
#include "share/UploadEntry.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace capturo {

namespace {

QString shareUrl(const UploadEntry &entry)
{
    return entry.shortUrl.isEmpty() ? entry.publicUrl : entry.shortUrl;
}

QString displayName(const UploadEntry &entry)
{
    const QString url = shareUrl(entry);
    if (!url.isEmpty())
        return url;
    return QFileInfo(entry.localPath.isEmpty() ? entry.objectKey : entry.localPath).fileName();
}

bool localFileExists(const UploadEntry &entry)
{
    return !entry.localPath.isEmpty() && QFileInfo(entry.localPath).isFile();
}

QIcon thumbnailIcon(const QString &path, qreal ratio)
{
    const QImage thumbnail(path);
    if (thumbnail.isNull())
        return {};
    const QSize canvasSize =
        QSize(HistoryWindow::thumbnailWidth, HistoryWindow::thumbnailHeight) * ratio;
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QImage scaled =
        thumbnail.scaled(canvasSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    {
        QPainter painter(&canvas);
        painter.drawImage((canvasSize.width() - scaled.width()) / 2,
                          (canvasSize.height() - scaled.height()) / 2, scaled);
    }
    // Set only after painting, so the painter above works in device pixels.
    canvas.setDevicePixelRatio(ratio);
    // A screenshot is shown as it is; the style would otherwise tint a selected row's
    // thumbnail with the highlight colour.
    const QPixmap pixmap = QPixmap::fromImage(canvas);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

} // namespace

HistoryWindow::HistoryWindow(UploadHistory *history, UploadManager *manager, QWidget *parent)
    : QWidget(parent)
    , m_history(history)
    , m_manager(manager)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Upload History — Capturo"));
    setWindowIcon(applicationIcon());
    resize(720, 560);

    m_questionBox = [this](const QString &title, const QString &text,
                           QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton defaultButton) {
        // On the heap and guarded: the window may be closed and deleted while the box is open.
        QPointer<QMessageBox> box =
            new QMessageBox(QMessageBox::Question, title, text, buttons, this);
        box->setDefaultButton(defaultButton);
        const int answer = box->exec();
        if (!box)
            return QMessageBox::Cancel;
        delete box;
        return static_cast<QMessageBox::StandardButton>(answer);
    };
    m_warningBox = [this](const QString &title, const QString &text) {
        // Not exec(): the failure arrives inside the manager's network callback, which must not
        // be re-entered from a nested event loop.
        auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    m_urlOpener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    m_menuRunner = [](QMenu *menu, const QPoint &globalPos) {
        menu->exec(globalPos);
    };

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setIconSize(QSize(thumbnailWidth, thumbnailHeight));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(2);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);

    m_emptyLabel = new QLabel(tr("Your uploads will appear here. Turn on uploading under "
                                 "Settings › General, and set up Stowbox and Tetherly."),
                              this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    setSecondaryTextStyle(m_emptyLabel);

    auto makeButton = [this](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    m_copyLink = makeButton(tr("Copy Link"), "copyLink");
    m_copyLink->setDefault(true);
    m_openLink = makeButton(tr("Open Link"), "openLink");
    m_openFile = makeButton(tr("Open File"), "openFile");
    m_retry = makeButton(tr("Retry"), "retry");
    m_delete = makeButton(tr("Delete from Ostrane…"), "deleteRemote");
    m_remove = makeButton(tr("Remove from List"), "remove");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_emptyLabel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copyLink);
    buttons->addWidget(m_openLink);
    buttons->addWidget(m_openFile);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);

    connect(m_copyLink, &QPushButton::clicked, this, &HistoryWindow::copyLink);
    connect(m_openLink, &QPushButton::clicked, this, &HistoryWindow::openLink);
    connect(m_openFile, &QPushButton::clicked, this, &HistoryWindow::openFile);
    connect(m_retry, &QPushButton::clicked, this, &HistoryWindow::retry);
    connect(m_delete, &QPushButton::clicked, this, &HistoryWindow::deleteRemote);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::remove);
    connect(m_list, &QListWidget::currentItemChanged, this, &HistoryWindow::updateButtons);
    connect(m_list, &QListWidget::itemActivated, this, &HistoryWindow::activate);
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            &HistoryWindow::showContextMenu);

    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] { fillMore(-1, 8); });
    if (m_history) {
        // A copy of an implicitly shared list: free until the history changes.
        m_unlisted = m_history->entries();
        fillMore(firstRows, -1);
        connect(m_history, &UploadHistory::entryAdded, this, &HistoryWindow::entryAdded);
        connect(m_history, &UploadHistory::entryChanged, this, &HistoryWindow::entryChanged);
        connect(m_history, &UploadHistory::entryRemoved, this, &HistoryWindow::entryRemoved);
    }
    if (m_manager)
        connect(m_manager, &UploadManager::deleteFailed, this, &HistoryWindow::deleteFailed);
    updateButtons();
}

void HistoryWindow::setQuestionBox(QuestionBox box)
{
    m_questionBox = std::move(box);
}

void HistoryWindow::setWarningBox(WarningBox box)
{
    m_warningBox = std::move(box);
}

void HistoryWindow::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
}

void HistoryWindow::setMenuRunner(MenuRunner runner)
{
    m_menuRunner = std::move(runner);
}

const UploadEntry *HistoryWindow::entryFor(const QListWidgetItem *item) const
{
    if (!item || !m_history)
        return nullptr;
    return m_history->find(item->data(idRole).toString());
}

const UploadEntry *HistoryWindow::currentEntry() const
{
    return entryFor(m_list->currentItem());
}

QListWidgetItem *HistoryWindow::itemFor(const QString &id) const
{
    return m_items.value(id);
}

void HistoryWindow::fillMore(int atMost, int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    while (m_nextRow < m_unlisted.size() && (atMost < 0 || made < atMost) &&
           (budgetMs < 0 || made == 0 || clock.elapsed() < budgetMs)) {
        const UploadEntry &listed = m_unlisted.at(m_nextRow++);
        const UploadEntry *entry = &listed;
        if (m_changedSinceOpening.contains(listed.id))
            entry = m_history ? m_history->find(listed.id) : nullptr;
        if (!entry || m_items.contains(entry->id))
            continue;
        auto *item = new QListWidgetItem(m_list);
        fillItem(item, *entry);
        m_items.insert(entry->id, item);
        ++made;
    }
    if (m_nextRow < m_unlisted.size()) {
        m_fillTimer.start();
    } else {
        m_fillTimer.stop();
        m_unlisted.clear();
        m_changedSinceOpening.clear();
    }
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    updateButtons();
}

QString HistoryWindow::statusText(const UploadEntry &entry) const
{
    switch (entry.status) {
    case UploadEntry::Status::Uploading:
        return tr("Uploading…");
    case UploadEntry::Status::Uploaded:
        return entry.error.isEmpty() ? tr("Uploaded")
                                     : tr("Uploaded without a short link: %1").arg(entry.error);
    case UploadEntry::Status::Failed:
        return tr("Failed: %1").arg(entry.error);
    case UploadEntry::Status::Deleted:
        return tr("Deleted from Ostrane");
    }
    return {};
}

QString HistoryWindow::detailsText(const UploadEntry &entry) const
{
    const QLocale locale;
    QStringList details;
    // QLocale formats the date and time as held, so a stored UTC time is shown as UTC.
    const QString created = locale.toString(entry.created, QLocale::ShortFormat);
    if (!created.isEmpty())
        details << created;
    if (entry.size.isValid())
        details << tr("%1 × %2").arg(entry.size.width()).arg(entry.size.height());
    if (entry.bytes >= 1)
        details << locale.formattedDataSize(entry.bytes, 2, QLocale::DataSizeIecFormat);
    return details.join(QStringLiteral("  ·  "));
}

void HistoryWindow::fillItem(QListWidgetItem *item, const UploadEntry &entry) const
{
    item->setData(idRole, entry.id);
    const QString status = statusText(entry);
    item->setText(QStringLiteral("%1\n%2\n%3").arg(displayName(entry), detailsText(entry), status));
    item->setToolTip(QStringLiteral("%1\n%2").arg(entry.publicUrl, status));
    item->setIcon(m_history ? thumbnailIcon(m_history->thumbnailPath(entry.id), devicePixelRatioF())
                            : QIcon());
    QFont font = item->font();
    font.setStrikeOut(entry.status == UploadEntry::Status::Deleted);
    item->setFont(font);
    item->setForeground(
        entry.status == UploadEntry::Status::Failed ? QBrush(statusColor(StatusError)) : QBrush());
}

void HistoryWindow::updateButtons()
{
    const bool hasItems = m_list->count() > 0;
    m_list->setVisible(hasItems);
    m_emptyLabel->setVisible(!hasItems);

    const UploadEntry *entry = currentEntry();
    const bool uploaded = entry && entry->status == UploadEntry::Status::Uploaded;
    const bool failed = entry && entry->status == UploadEntry::Status::Failed;
    m_copyLink->setEnabled(uploaded);
    m_openLink->setEnabled(uploaded);
    m_openFile->setEnabled(entry && localFileExists(*entry));
    m_retry->setEnabled(failed);
    m_delete->setEnabled(entry && entry->reachedStore());
    m_remove->setEnabled(entry != nullptr);
}

void HistoryWindow::entryAdded(const QString &id)
{
    const UploadEntry *entry = m_history ? m_history->find(id) : nullptr;
    if (!entry)
        return;
    if (m_items.contains(id))
        return;
    auto *item = new QListWidgetItem;
    fillItem(item, *entry);
    m_list->insertItem(0, item);
    m_items.insert(id, item);
    // The first upload of an empty list becomes current, as the first row does on opening.
    if (!m_list->currentItem())
        m_list->setCurrentItem(item);
    updateButtons();
}

void HistoryWindow::entryChanged(const QString &id)
{
    if (!m_unlisted.isEmpty())
        m_changedSinceOpening.insert(id);
    QListWidgetItem *item = itemFor(id);
    const UploadEntry *entry = m_history ? m_history->find(id) : nullptr;
    if (item && entry)
        fillItem(item, *entry);
    updateButtons();
}

void HistoryWindow::entryRemoved(const QString &id)
{
    if (!m_unlisted.isEmpty())
        m_changedSinceOpening.insert(id);
    delete m_items.take(id);
    updateButtons();
}

void HistoryWindow::deleteFailed(const QString &id, const QString &error)
{
    Q_UNUSED(id);
    const WarningBox warn = m_warningBox;
    if (warn)
        warn(tr("Could Not Delete"), error);
}

void HistoryWindow::copyLink()
{
    const UploadEntry *entry = currentEntry();
    if (!entry)
        return;
    const QString url = shareUrl(*entry);
    if (!url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}

void HistoryWindow::openLink()
{
    if (const UploadEntry *entry = currentEntry())
        openEntryLink(*entry);
}

void HistoryWindow::openFile()
{
    if (const UploadEntry *entry = currentEntry())
        openEntryFile(*entry);
}

void HistoryWindow::openEntryLink(const UploadEntry &entry)
{
    const QUrl url(shareUrl(entry), QUrl::StrictMode);
    // The history file can be edited by hand; only web links go to the desktop's handler, which
    // would otherwise also open local files and programs.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    if (m_urlOpener)
        m_urlOpener(url);
}

void HistoryWindow::openEntryFile(const UploadEntry &entry)
{
    if (localFileExists(entry) && m_urlOpener)
        m_urlOpener(QUrl::fromLocalFile(entry.localPath));
}

void HistoryWindow::retry()
{
    const UploadEntry *entry = currentEntry();
    if (entry && m_manager)
        m_manager->retry(entry->id);
}

void HistoryWindow::deleteRemote()
{
    const UploadEntry *entry = currentEntry();
    const QuestionBox ask = m_questionBox;
    if (!entry || !ask)
        return;
    const QString id = entry->id;
    const QString text =
        entry->linkId != 0
            ? tr("Delete this image from Stowbox and remove its short link %1? Anyone with the "
                 "link will no longer see it.")
                  .arg(entry->shortUrl)
            : tr("Delete this image from Stowbox? Anyone with the link will no longer see it.");
    // While the question is open the history goes on changing and the window may be closed, so
    // neither the entry pointer nor the window is trusted afterwards.
    const QPointer<HistoryWindow> self(this);
    const QMessageBox::StandardButton answer =
        ask(tr("Delete from Ostrane"), text, QMessageBox::Yes | QMessageBox::Cancel,
            QMessageBox::Cancel);
    if (self && answer == QMessageBox::Yes && m_manager)
        m_manager->deleteRemote(id);
}

void HistoryWindow::remove()
{
    const UploadEntry *entry = currentEntry();
    if (!entry)
        return;
    const QString id = entry->id;
    if (entry->status == UploadEntry::Status::Uploaded) {
        const QuestionBox ask = m_questionBox;
        if (!ask)
            return;
        const QPointer<HistoryWindow> self(this);
        const QMessageBox::StandardButton answer = ask(
            tr("Remove from List"),
            tr("Remove this upload from the list? The image stays online; use Delete from Ostrane "
               "to take it down."),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
        if (!self || answer != QMessageBox::Yes)
            return;
    }
    if (m_history)
        m_history->remove(id);
}

void HistoryWindow::activate(QListWidgetItem *item)
{
    const UploadEntry *entry = entryFor(item);
    if (!entry)
        return;
    if (entry->status == UploadEntry::Status::Uploaded)
        openEntryLink(*entry);
    else
        openEntryFile(*entry);
}

void HistoryWindow::showContextMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item)
        return;
    // The actions work on the current entry, so the one under the pointer must be it.
    m_list->setCurrentItem(item);

    // On the heap and guarded, like the question box.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contextMenu"));
    auto mirror = [&menu](QPushButton *button) {
        QAction *action = menu->addAction(button->text());
        action->setObjectName(button->objectName());
        action->setEnabled(button->isEnabled());
        connect(action, &QAction::triggered, button, &QPushButton::click);
    };
    mirror(m_copyLink);
    mirror(m_openLink);
    mirror(m_openFile);
    mirror(m_retry);
    menu->addSeparator();
    mirror(m_delete);
    mirror(m_remove);
    const MenuRunner run = m_menuRunner;
    if (run)
        run(menu, m_list->viewport()->mapToGlobal(position));
    delete menu;
}

} // namespace capturo
