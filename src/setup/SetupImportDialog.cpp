#include "setup/SetupImportDialog.h"

#include "core/Appearance.h"
#include "core/ProductConstants.h"
#include "settings/AppSettings.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace capturo {

namespace {

constexpr int minimumDialogWidth = 720;
constexpr int minimumTreeHeight = 260;

QLabel *richTextLabel(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

SetupImportDialog::SetupImportDialog(const QString &path, const SetupFile &file,
                                     const AppSettings &settings, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Import Setup File"));
    setWindowIcon(applicationIcon());
    setMinimumWidth(minimumDialogWidth);
    auto *layout = new QVBoxLayout(this);

    const QString title = file.name.isEmpty() ? QFileInfo(path).fileName() : file.name;
    QString header = QStringLiteral("<p><b>%1</b>").arg(title.toHtmlEscaped());
    if (file.created.isValid()) {
        const QString created =
            tr("Created %1")
                .arg(QLocale().toString(file.created.toLocalTime(), QLocale::LongFormat));
        header += QStringLiteral("<br>%1").arg(created.toHtmlEscaped());
    }
    header += QStringLiteral("</p><p>%1</p>")
                  .arg(tr("Capturo will change these settings. Anything not listed stays as "
                          "it is.")
                           .toHtmlEscaped());
    m_header = richTextLabel(header, this);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                      Qt::LinksAccessibleByKeyboard);
    layout->addWidget(m_header);

    const bool untrusted = !file.untrustedHosts.isEmpty();
    if (untrusted) {
        m_untrusted = richTextLabel(
            tr("<p><b>Not an Ostrane address.</b> Your keys and screenshots would be sent to "
               "<b>%1</b>, which is not part of %2. Only continue if you know and trust whoever "
               "gave you this file.</p>")
                .arg(file.untrustedHosts.join(QStringLiteral(", ")).toHtmlEscaped(),
                     QString::fromLatin1(product::webDomain).toHtmlEscaped()),
            this);
        setStatusStyle(m_untrusted, StatusError);
        layout->addWidget(m_untrusted);
    }

    if (!file.problems.isEmpty()) {
        QString html =
            tr("<p>Part of this file can't be used, so those settings stay as they are:</p>") +
            QStringLiteral("<ul>");
        for (const QString &problem : file.problems)
            html += QStringLiteral("<li>%1</li>").arg(problem.toHtmlEscaped());
        html += QStringLiteral("</ul>");
        m_problems = richTextLabel(html, this);
        setStatusStyle(m_problems, StatusWarning);
        layout->addWidget(m_problems);
    }

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("Setting"), tr("Now"), tr("After importing")});
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_tree->setMinimumHeight(minimumTreeHeight);
    layout->addWidget(m_tree, 1);
    fillChanges(describeChanges(file, settings));

    layout->addWidget(richTextLabel(
        tr("<p>Keys are saved in your system keychain, not in Capturo's settings file.</p>"),
        this));

    auto *buttons = new QDialogButtonBox(this);
    m_accept = buttons->addButton(untrusted ? tr("Apply Anyway") : tr("Apply"),
                                  QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (untrusted) {
        // A focused auto-default button takes over Enter, so the accept button must neither
        // be the default nor take focus first: pressing Enter here must not send the keys.
        m_accept->setAutoDefault(false);
        m_cancel->setDefault(true);
        m_cancel->setFocus();
    } else {
        m_accept->setDefault(true);
        m_accept->setFocus();
    }
}

void SetupImportDialog::fillChanges(const QList<SetupChange> &changes)
{
    const QColor unchangedColour = palette().color(QPalette::Disabled, QPalette::Text);
    QString previousSection;
    bool first = true;
    for (const SetupChange &change : changes) {
        if (first || change.section != previousSection) {
            auto *section = new QTreeWidgetItem(m_tree, {change.section});
            QFont bold = section->font(0);
            bold.setWeight(QFont::Bold);
            section->setFont(0, bold);
            section->setFirstColumnSpanned(true);
            previousSection = change.section;
            first = false;
        }
        const QString current = change.secret ? tr("Kept in the keychain") : change.current;
        const QString after = change.secret ? tr("Replaced (hidden)") : change.after;
        auto *item =
            new QTreeWidgetItem(m_tree, {QStringLiteral("    ") + change.setting, current, after});
        item->setToolTip(1, current);
        item->setToolTip(2, after);
        if (!change.secret && change.current == change.after) {
            item->setForeground(2, unchangedColour);
        } else {
            QFont bold = item->font(2);
            bold.setWeight(QFont::Bold);
            item->setFont(2, bold);
        }
    }
}

} // namespace capturo
