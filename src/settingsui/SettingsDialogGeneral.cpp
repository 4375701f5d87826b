#include "settingsui/SettingsDialog.h"

#include "settings/StartAtLogin.h"

#include "core/Appearance.h"
#include "core/ProductConstants.h"
#include "ocr/TextLanguages.h"
#include "settings/ImageFormat.h"
#include "settingsui/HotkeyEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace capturo {

namespace {

// The order of the rows, which is the order people think of the modes in, not the enum's.
constexpr CaptureMode hotkeyRowOrder[] = {CaptureMode::Region, CaptureMode::Window,
                                          CaptureMode::Screen, CaptureMode::AllScreens,
                                          CaptureMode::LastRegion};

constexpr OutputAction hotkeyActionOrder[] = {OutputAction::Default, OutputAction::Upload,
                                              OutputAction::Copy, OutputAction::Save,
                                              OutputAction::Edit};

QString modeObjectName(const char *prefix, CaptureMode mode)
{
    return QLatin1String(prefix) + captureModeName(mode);
}

} // namespace

QWidget *SettingsDialog::createGeneralTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);

    m_saveToDisk = new QCheckBox(tr("Save a copy of every screenshot"));
    m_saveToDisk->setObjectName(QStringLiteral("saveToDisk"));
    m_saveToDisk->setChecked(m_settings.saveToDisk);
    form->addRow(m_saveToDisk);

    m_saveDirectory = new QLineEdit(m_settings.saveDirectory);
    m_saveDirectory->setObjectName(QStringLiteral("saveDirectory"));
    m_browse = new QPushButton(tr("Browse…"));
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setAutoDefault(false);
    connect(m_browse, &QPushButton::clicked, this, &SettingsDialog::browseForFolder);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_saveDirectory, 1);
    folderRow->addWidget(m_browse);
    form->addRow(tr("Folder:"), folderRow);
    const auto updateFolderEnabled = [this] {
        m_saveDirectory->setEnabled(m_saveToDisk->isChecked());
        m_browse->setEnabled(m_saveToDisk->isChecked());
    };
    connect(m_saveToDisk, &QCheckBox::toggled, this, updateFolderEnabled);
    updateFolderEnabled();

    m_fileNameTemplate = new QLineEdit(m_settings.fileNameTemplate);
    m_fileNameTemplate->setObjectName(QStringLiteral("fileNameTemplate"));
    m_fileNameTemplate->setToolTip(tr("%Y year, %m month, %d day, %H hour, %M minute, %S second"));
    form->addRow(tr("File name:"), m_fileNameTemplate);

    m_imageFormat = new QComboBox;
    m_imageFormat->setObjectName(QStringLiteral("imageFormat"));
    const QList<QByteArray> writers = QImageWriter::supportedImageFormats();
    const std::pair<ImageFormat, QByteArray> formats[] = {
        {ImageFormat::Png, QByteArrayLiteral("png")},
        {ImageFormat::Jpeg, QByteArrayLiteral("jpeg")},
        {ImageFormat::WebP, QByteArrayLiteral("webp")}};
    for (const auto &[format, writer] : formats) {
        if (writers.contains(writer)) {
            const QString name = imageFormatName(format);
            m_imageFormat->addItem(name.toUpper(), name.toLower());
        }
    }
    m_imageFormat->setCurrentIndex(
        qMax(0, m_imageFormat->findData(imageFormatName(m_settings.imageFormat).toLower())));
    m_jpegQuality = new QSpinBox;
    m_jpegQuality->setObjectName(QStringLiteral("jpegQuality"));
    m_jpegQuality->setRange(1, 100);
    m_jpegQuality->setSuffix(QStringLiteral(" %"));
    m_jpegQuality->setValue(m_settings.jpegQuality);
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(m_imageFormat);
    formatRow->addWidget(new QLabel(tr("Quality:")));
    formatRow->addWidget(m_jpegQuality);
    formatRow->addStretch();
    form->addRow(tr("Format:"), formatRow);
    connect(m_imageFormat, &QComboBox::currentIndexChanged, this,
            &SettingsDialog::updateQualityEnabled);
    updateQualityEnabled();

    // The languages whose recognition data is installed; one that was chosen and has gone since
    // stays offered as it is, so that saving other settings does not change it.
    m_textLanguage = new QComboBox;
    m_textLanguage->setObjectName(QStringLiteral("textLanguage"));
    m_textLanguage->setToolTip(tr("The language Copy Text reads. Install the package "
                                  "tesseract-ocr-<language> to add one."));
    QList<std::pair<QString, QString>> languages;
    for (const QString &code : installedTextLanguages())
        languages.append({textLanguageLabel(code), code});
    std::sort(languages.begin(), languages.end());
    for (const auto &[label, code] : std::as_const(languages))
        m_textLanguage->addItem(label, code);
    if (m_textLanguage->findData(m_settings.textLanguage) < 0) {
        m_textLanguage->addItem(
            tr("%1 (not installed)").arg(textLanguageLabel(m_settings.textLanguage)),
            m_settings.textLanguage);
    }
    m_textLanguage->setCurrentIndex(m_textLanguage->findData(m_settings.textLanguage));
    auto *languageRow = new QHBoxLayout;
    languageRow->addWidget(m_textLanguage);
    languageRow->addStretch();
    form->addRow(tr("Text language:"), languageRow);

    m_openEditor = new QCheckBox(tr("Open the editor first (the actions run when you click Done)"));
    m_openEditor->setObjectName(QStringLiteral("openEditor"));
    m_openEditor->setChecked(m_settings.openEditor);
    form->addRow(tr("After capture:"), m_openEditor);

    m_uploadAfterCapture = new QCheckBox(tr("Upload and copy the share link"));
    m_uploadAfterCapture->setObjectName(QStringLiteral("uploadAfterCapture"));
    m_uploadAfterCapture->setChecked(m_settings.uploadAfterCapture);
    form->addRow(QString(), m_uploadAfterCapture);

    m_copyImageToClipboard =
        new QCheckBox(tr("Copy the image to the clipboard when not uploading"));
    m_copyImageToClipboard->setObjectName(QStringLiteral("copyImageToClipboard"));
    m_copyImageToClipboard->setChecked(m_settings.copyImageToClipboard);
    form->addRow(QString(), m_copyImageToClipboard);

    m_showNotifications = new QCheckBox(tr("Show notifications"));
    m_showNotifications->setObjectName(QStringLiteral("showNotifications"));
    m_showNotifications->setChecked(m_settings.showNotifications);
    form->addRow(QString(), m_showNotifications);

    m_startAtLogin = new QCheckBox(tr("Start Capturo when you log in"));
    m_startAtLogin->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLogin->setChecked(isStartAtLoginEnabled());
    form->addRow(tr("Capturo:"), m_startAtLogin);

    m_checkForUpdates = new QCheckBox(tr("Check for updates"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    m_checkForUpdates->setChecked(m_settings.checkForUpdates);
    auto *checkNow = new QPushButton(tr("Check Now"));
    checkNow->setObjectName(QStringLiteral("checkNow"));
    checkNow->setAutoDefault(false);
    connect(checkNow, &QPushButton::clicked, this, &SettingsDialog::checkForUpdatesRequested);
    auto *updateRow = new QHBoxLayout;
    updateRow->addWidget(m_checkForUpdates);
    updateRow->addWidget(checkNow);
    updateRow->addStretch();
    form->addRow(QString(), updateRow);

    return tab;
}

QWidget *SettingsDialog::createHotkeysTab(const HotkeyInfo &hotkeys)
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);

    QString hint;
    if (!hotkeys.isAvailable) {
        hint = tr("This desktop does not offer global hotkeys to apps. Bind the commands below to "
                  "keys in your desktop's keyboard settings instead.");
    } else if (hotkeys.desktopManagesShortcuts) {
        hint = tr("Your desktop manages Capturo's shortcuts. The keys below are suggestions: the "
                  "desktop may ask you to confirm them, and you can change them later in its "
                  "keyboard settings.");
    } else {
        hint = tr("These keys work while any app is in front.");
    }
    QLabel *hintLabel = createHintLabel(hint);
    hintLabel->setObjectName(QStringLiteral("hotkeyHint"));
    layout->addWidget(hintLabel);

    auto *form = new QFormLayout;
    for (const CaptureMode mode : hotkeyRowOrder) {
        auto *edit = new HotkeyEdit;
        edit->setObjectName(modeObjectName("hotkey-", mode));
        edit->setKeySequence(m_settings.hotkeys.value(mode));
        edit->setEnabled(hotkeys.isAvailable);
        m_hotkeyEdits.insert(mode, edit);

        auto *action = new QComboBox;
        action->setObjectName(modeObjectName("hotkeyAction-", mode));
        for (const OutputAction item : hotkeyActionOrder)
            action->addItem(outputActionLabel(item), QVariant::fromValue(item));
        action->setCurrentIndex(
            qMax(0, action->findData(QVariant::fromValue(
                        m_settings.hotkeyActions.value(mode, OutputAction::Default)))));
        action->setToolTip(
            tr("What Enter does after this hotkey. The after-capture actions are set under "
               "General."));
        m_hotkeyActions.insert(mode, action);

        auto *field = new QVBoxLayout;
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(action);
        field->addLayout(row);
        // Where the desktop decides the keys, the one it bound is what the user will press.
        const QString trigger = hotkeys.desktopTriggers.value(mode);
        if (hotkeys.desktopManagesShortcuts && !trigger.isEmpty()) {
            auto *triggerLabel = new QLabel(tr("The desktop uses: %1").arg(trigger));
            triggerLabel->setObjectName(modeObjectName("hotkeyTrigger-", mode));
            triggerLabel->setWordWrap(true);
            field->addWidget(triggerLabel);
        }
        const QString failure = hotkeys.failures.value(mode);
        if (hotkeys.isAvailable && !failure.isEmpty()) {
            auto *failureLabel = new QLabel(failure);
            failureLabel->setObjectName(modeObjectName("hotkeyFailure-", mode));
            failureLabel->setWordWrap(true);
            setStatusStyle(failureLabel, StatusWarning);
            field->addWidget(failureLabel);
            // The failure belongs to the key that failed; another key is not known to fail.
            const QKeySequence failed = edit->keySequence();
            connect(edit, &QKeySequenceEdit::keySequenceChanged, failureLabel,
                    [failureLabel, failed](const QKeySequence &sequence) {
                        failureLabel->setVisible(sequence == failed);
                    });
        }
        form->addRow(captureModeLabel(mode) + QLatin1Char(':'), field);
    }
    layout->addLayout(form);

    auto *restore = new QPushButton(tr("Restore Defaults"));
    restore->setObjectName(QStringLiteral("restoreDefaults"));
    restore->setAutoDefault(false);
    restore->setEnabled(hotkeys.isAvailable);
    connect(restore, &QPushButton::clicked, this, &SettingsDialog::restoreDefaultHotkeys);
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addWidget(restore);
    restoreRow->addStretch();
    layout->addLayout(restoreRow);

    const QString commandName = QString::fromLatin1(product::commandName).toHtmlEscaped();
    QLabel *commands = createHintLabel(
        tr("<p>From a terminal or your desktop's shortcut settings:</p><pre>%1 capture region\n%1 "
           "capture window\n%1 capture screen\n%1 capture all-screens\n%1 capture "
           "last-region</pre><p>Add <code>--action upload</code>, <code>save</code>, "
           "<code>copy</code>, <code>edit</code>, <code>text</code> or <code>pin</code> to "
           "choose what Enter does.</p>")
            .arg(commandName) +
        tr("<p>Method: %1</p>").arg(hotkeys.backendName.toHtmlEscaped()));
    commands->setObjectName(QStringLiteral("hotkeyCommands"));
    layout->addWidget(commands);
    layout->addStretch();
    return tab;
}

void SettingsDialog::gatherGeneral(AppSettings &settings) const
{
    settings.saveToDisk = m_saveToDisk->isChecked();
    settings.saveDirectory = m_saveDirectory->text().trimmed();
    settings.fileNameTemplate = m_fileNameTemplate->text().trimmed();
    settings.imageFormat =
        imageFormatFromName(m_imageFormat->currentData().toString(), ImageFormat::Png);
    settings.jpegQuality = m_jpegQuality->value();
    settings.textLanguage = m_textLanguage->currentData().toString();
    settings.openEditor = m_openEditor->isChecked();
    settings.uploadAfterCapture = m_uploadAfterCapture->isChecked();
    settings.copyImageToClipboard = m_copyImageToClipboard->isChecked();
    settings.showNotifications = m_showNotifications->isChecked();
    settings.checkForUpdates = m_checkForUpdates->isChecked();

    for (auto it = m_hotkeyEdits.constBegin(); it != m_hotkeyEdits.constEnd(); ++it)
        settings.hotkeys.insert(it.key(), it.value()->keySequence());
    settings.hotkeyActions.clear();
    for (auto it = m_hotkeyActions.constBegin(); it != m_hotkeyActions.constEnd(); ++it) {
        const auto action = it.value()->currentData().value<OutputAction>();
        if (action != OutputAction::Default)
            settings.hotkeyActions.insert(it.key(), action);
    }
}

void SettingsDialog::updateQualityEnabled()
{
    m_jpegQuality->setEnabled(m_imageFormat->currentData().toString() !=
                              imageFormatName(ImageFormat::Png));
}

void SettingsDialog::restoreDefaultHotkeys()
{
    for (auto it = m_hotkeyEdits.constBegin(); it != m_hotkeyEdits.constEnd(); ++it)
        it.value()->setKeySequence(defaultHotkey(it.key()));
    for (QComboBox *action : std::as_const(m_hotkeyActions))
        action->setCurrentIndex(0);
}

void SettingsDialog::browseForFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Save screenshots to"), m_saveDirectory->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        m_saveDirectory->setText(folder);
}

} // namespace capturo
