#include "diagnostics/DiagnosticsDialog.h"

#include "core/Logging.h"
#include "diagnostics/DiagnosticsReport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace capturo {

DiagnosticsDialog::DiagnosticsDialog(QWidget *parent)
    : QDialog(parent)
    , m_report(diagnosticsReport(QString::fromUtf8(keychainChecking)))
{
    setWindowTitle(tr("Capturo Diagnostics"));
    resize(640, 420);

    auto *text = new QPlainTextEdit(m_report, this);
    text->setObjectName(QStringLiteral("reportText"));
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyButton"));
    QPushButton *openLogs = buttons->addButton(tr("Open Log Folder"), QDialogButtonBox::ActionRole);
    openLogs->setObjectName(QStringLiteral("openLogFolderButton"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_report); });
    connect(openLogs, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(logDirectory())); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Asking the keychain can take as long as the system bus takes; the rest of the report
    // does not wait for it.
    checkKeychain(this, [this, text](const QString &status) {
        // Only the keychain line changes: the rest stays as it was when the dialog opened.
        m_report.replace(
            QStringLiteral("\nKeychain: %1\n").arg(QString::fromUtf8(keychainChecking)),
            QStringLiteral("\nKeychain: %1\n").arg(status));
        text->setPlainText(m_report);
        Q_EMIT reportCompleted();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

} // namespace capturo
