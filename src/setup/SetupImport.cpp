#include "setup/SetupImport.h"

#include "core/LogCategories.h"
#include "setup/SetupImportDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace capturo {

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("capturo::SetupImportDialog", text);
}

// Setup files usually arrive as downloads; a Downloads folder that does not exist would make
// the dialog open somewhere unrelated.
QString startFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

} // namespace

QString chooseSetupFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(
        parent, translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Choose a Setup File")),
        startFolder(),
        translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Capturo setup files (*.%1)"))
            .arg(QStringLiteral("capturo")));
}

std::optional<SetupFile> reviewSetupFile(const QString &path, const AppSettings &settings,
                                         QWidget *parent,
                                         const std::function<void()> &checkForUpdates)
{
    qCInfo(lcSetup) << "Reading setup file" << path;
    const SetupParseResult result = loadSetupFile(path);
    if (!result.file) {
        qCWarning(lcSetup).noquote() << "Setup file refused:" << result.error;
        QMessageBox box(
            QMessageBox::Warning,
            translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Import Setup File")),
            result.error, QMessageBox::Close, parent);
        box.setInformativeText(QFileInfo(path).fileName());
        QPushButton *update = nullptr;
        if (result.needsNewerVersion && checkForUpdates) {
            update = box.addButton(
                translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Check for Updates")),
                QMessageBox::AcceptRole);
        }
        box.exec();
        const bool updateChosen = update && box.clickedButton() == update;
        if (updateChosen)
            checkForUpdates();
        return std::nullopt;
    }

    SetupImportDialog dialog(path, *result.file, settings, parent);
    if (dialog.exec() != QDialog::Accepted) {
        qCInfo(lcSetup) << "Setup file not applied";
        return std::nullopt;
    }
    qCInfo(lcSetup).noquote() << "Applying setup file:" << (result.file->storage ? "storage" : "")
                              << (result.file->tetherly ? "tetherly" : "");
    return result.file;
}

void offerSetupFileDeletion(const QString &path, QWidget *parent)
{
    const QString title =
        translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Delete the Setup File?"));
    QMessageBox question(QMessageBox::Question, title,
                         translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog",
                                                     "Capturo is set up. The file %1 still "
                                                     "contains your keys, so anyone who gets it "
                                                     "can upload to your account. Delete it now?"))
                             .arg(QFileInfo(path).fileName()),
                         QMessageBox::NoButton, parent);
    QPushButton *remove = question.addButton(
        translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Delete File")),
        QMessageBox::DestructiveRole);
    question.addButton(translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog", "Keep")),
                       QMessageBox::RejectRole);
    question.setDefaultButton(remove);
    question.exec();
    if (question.clickedButton() != remove)
        return;

    QFile file(path);
    if (file.remove()) {
        qCInfo(lcSetup) << "Deleted setup file" << path;
        return;
    }
    const QString error = file.errorString();
    qCWarning(lcSetup).noquote() << "Could not delete setup file" << path << ":" << error;
    QMessageBox::warning(parent, title,
                         translate(QT_TRANSLATE_NOOP("capturo::SetupImportDialog",
                                                     "Capturo couldn't delete the file (%1). "
                                                     "Please delete it yourself:\n\n%2"))
                             .arg(error, QDir::toNativeSeparators(path)),
                         QMessageBox::Ok);
}

} // namespace capturo
