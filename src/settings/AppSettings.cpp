#include "settings/AppSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace capturo {

namespace {

constexpr int schemaVersion = 1;

QString hotkeyKey(CaptureMode mode)
{
    return QStringLiteral("hotkeys/") + captureModeName(mode);
}

QString hotkeyActionKey(CaptureMode mode)
{
    return QStringLiteral("hotkeyActions/") + captureModeName(mode);
}

// Each reader gives no value when the key is missing or its value does not convert to the
// field's type, so that every field can fall back to its own default.

std::optional<QString> readText(const QSettings &store, const QString &key)
{
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        // An unquoted comma in a hand-edited ini file splits the text into a list.
        return value.toStringList().join(QLatin1String(", "));
    default:
        break;
    }
    QVariant converted = value;
    if (!converted.convert(QMetaType::fromType<QString>()))
        return std::nullopt;
    return converted.toString();
}

std::optional<bool> readBool(const QSettings &store, const QString &key)
{
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Qt would call any text other than "false" and "0" true; a damaged value must not
        // switch an option on.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> readInteger(const QSettings &store, const QString &key)
{
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    bool ok = false;
    qint64 number = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        number = value.toString().trimmed().toLongLong(&ok);
    else
        number = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

int readClampedInt(const QSettings &store, const QString &key, int fallback, int low, int high)
{
    const std::optional<qint64> number = readInteger(store, key);
    if (!number)
        return fallback;
    return static_cast<int>(std::clamp<qint64>(*number, low, high));
}

void readInto(const QSettings &store, const QString &key, bool &field)
{
    if (const std::optional<bool> value = readBool(store, key))
        field = *value;
}

void readInto(const QSettings &store, const QString &key, QString &field)
{
    if (std::optional<QString> value = readText(store, key))
        field = std::move(*value);
}

QRect readRect(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::QRect:
        return value.toRect().normalized();
    case QMetaType::QRectF:
        return value.toRectF().toRect().normalized();
    default:
        return {};
    }
}

// A text that does not name a key at all must not replace a working default with a sequence
// no keyboard can press.
std::optional<QKeySequence> parseHotkey(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QKeySequence();
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return std::nullopt;
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return std::nullopt;
    }
    return sequence;
}

} // namespace

QKeySequence defaultHotkey(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::Region:
        return QKeySequence(Qt::Key_Print);
    case CaptureMode::Screen:
        return QKeySequence(Qt::SHIFT | Qt::Key_Print);
    case CaptureMode::AllScreens:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Print);
    case CaptureMode::Window:
        return QKeySequence(Qt::ALT | Qt::Key_Print);
    case CaptureMode::LastRegion:
        return QKeySequence(Qt::CTRL | Qt::Key_Print);
    }
    return {};
}

QMap<CaptureMode, QKeySequence> defaultHotkeys()
{
    QMap<CaptureMode, QKeySequence> hotkeys;
    for (const CaptureMode mode : allCaptureModes)
        hotkeys.insert(mode, defaultHotkey(mode));
    return hotkeys;
}

QString defaultSaveDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Capturo"));
}

QString AppSettings::defaultFileNameTemplate()
{
    return QStringLiteral("Capturo_%Y-%m-%d_%H-%M-%S");
}

AppSettings AppSettings::load(QSettings &store)
{
    AppSettings s;

    readInto(store, QStringLiteral("capture/saveToDisk"), s.saveToDisk);
    readInto(store, QStringLiteral("capture/copyImageToClipboard"), s.copyImageToClipboard);
    readInto(store, QStringLiteral("capture/uploadAfterCapture"), s.uploadAfterCapture);
    readInto(store, QStringLiteral("capture/showNotifications"), s.showNotifications);
    readInto(store, QStringLiteral("capture/saveDirectory"), s.saveDirectory);
    readInto(store, QStringLiteral("capture/fileNameTemplate"), s.fileNameTemplate);
    if (const std::optional<QString> name = readText(store, QStringLiteral("capture/imageFormat")))
        s.imageFormat = imageFormatFromName(*name, ImageFormat::Png);
    s.jpegQuality =
        readClampedInt(store, QStringLiteral("capture/jpegQuality"), s.jpegQuality, 1, 100);
    readInto(store, QStringLiteral("capture/openEditor"), s.openEditor);
    if (const std::optional<QString> language =
            readText(store, QStringLiteral("capture/textLanguage"));
        language && !language->trimmed().isEmpty())
        s.textLanguage = language->trimmed();

    if (const std::optional<QString> name = readText(store, QStringLiteral("annotate/color"))) {
        const QColor color = QColor::fromString(name->trimmed());
        // The chooser offers opaque colours and the store keeps six hex digits: a translucent
        // or finer colour from a hand-edited file would otherwise change at the next save.
        if (color.isValid())
            s.annotateStyle.color = QColor(color.rgb());
    }
    s.annotateStyle.size =
        readClampedInt(store, QStringLiteral("annotate/size"), s.annotateStyle.size, 0, 4);

    s.lastRegion = readRect(store, QStringLiteral("capture/lastRegion"));

    for (const CaptureMode mode : allCaptureModes) {
        const std::optional<QString> text = readText(store, hotkeyKey(mode));
        if (!text)
            continue;
        if (const std::optional<QKeySequence> sequence = parseHotkey(*text))
            s.hotkeys[mode] = *sequence;
    }
    for (const CaptureMode mode : allCaptureModes) {
        const std::optional<QString> text = readText(store, hotkeyActionKey(mode));
        if (!text)
            continue;
        // Save-as needs a dialog and default is the absence of an entry, so neither is a
        // hotkey action of its own.
        const std::optional<OutputAction> action = outputActionFromName(*text);
        if (action && *action != OutputAction::Default && *action != OutputAction::SaveAs)
            s.hotkeyActions.insert(mode, *action);
    }

    StorageSettings &storage = s.storage;
    readInto(store, QStringLiteral("storage/endpoint"), storage.endpoint);
    readInto(store, QStringLiteral("storage/region"), storage.region);
    readInto(store, QStringLiteral("storage/bucket"), storage.bucket);
    readInto(store, QStringLiteral("storage/accessKeyId"), storage.accessKeyId);
    readInto(store, QStringLiteral("storage/publicBaseUrl"), storage.publicBaseUrl);
    readInto(store, QStringLiteral("storage/pathTemplate"), storage.pathTemplate);
    const std::optional<QString> addressing = readText(store, QStringLiteral("storage/addressing"));
    storage.addressing = addressing == QStringLiteral("virtual-host")
                             ? QStringLiteral("virtual-host")
                             : QStringLiteral("path");
    readInto(store, QStringLiteral("storage/canDelete"), storage.canDelete);
    readInto(store, QStringLiteral("storage/manageUrl"), storage.manageUrl);

    TetherlySettings &tetherly = s.tetherly;
    readInto(store, QStringLiteral("tetherly/enabled"), tetherly.enabled);
    readInto(store, QStringLiteral("tetherly/apiBaseUrl"), tetherly.apiBaseUrl);
    readInto(store, QStringLiteral("tetherly/domain"), tetherly.domain);
    if (const std::optional<qint64> id = readInteger(store, QStringLiteral("tetherly/folderId")))
        tetherly.folderId = *id < 1 ? 0 : *id;
    readInto(store, QStringLiteral("tetherly/manageUrl"), tetherly.manageUrl);

    readInto(store, QStringLiteral("updates/check"), s.checkForUpdates);
    readInto(store, QStringLiteral("updates/skippedVersion"), s.skippedVersion);

    // Installations from before the onboarding wizard existed have a schema version but no
    // onboarding key; their users have already set the program up.
    if (const std::optional<bool> done = readBool(store, QStringLiteral("onboarding/done")))
        s.onboardingDone = *done;
    else
        s.onboardingDone = store.contains(QStringLiteral("schemaVersion"));

    if (s.saveDirectory.trimmed().isEmpty())
        s.saveDirectory = defaultSaveDirectory();
    if (s.fileNameTemplate.trimmed().isEmpty())
        s.fileNameTemplate = defaultFileNameTemplate();
    return s;
}

void AppSettings::save(QSettings &store) const
{
    store.setValue(QStringLiteral("schemaVersion"), schemaVersion);

    store.setValue(QStringLiteral("capture/saveToDisk"), saveToDisk);
    store.setValue(QStringLiteral("capture/copyImageToClipboard"), copyImageToClipboard);
    store.setValue(QStringLiteral("capture/uploadAfterCapture"), uploadAfterCapture);
    store.setValue(QStringLiteral("capture/showNotifications"), showNotifications);
    store.setValue(QStringLiteral("capture/saveDirectory"), saveDirectory);
    store.setValue(QStringLiteral("capture/fileNameTemplate"), fileNameTemplate);
    store.setValue(QStringLiteral("capture/imageFormat"), imageFormatName(imageFormat));
    store.setValue(QStringLiteral("capture/jpegQuality"), jpegQuality);
    store.setValue(QStringLiteral("capture/openEditor"), openEditor);
    store.setValue(QStringLiteral("capture/textLanguage"), textLanguage);
    store.setValue(QStringLiteral("capture/lastRegion"), lastRegion);
    store.setValue(QStringLiteral("annotate/color"), annotateStyle.color.name());
    store.setValue(QStringLiteral("annotate/size"), annotateStyle.size);

    for (auto it = hotkeys.cbegin(); it != hotkeys.cend(); ++it)
        store.setValue(hotkeyKey(it.key()), it.value().toString(QKeySequence::PortableText));

    // Removing the group first drops modes whose action went back to the after-capture ones.
    store.remove(QStringLiteral("hotkeyActions"));
    for (auto it = hotkeyActions.cbegin(); it != hotkeyActions.cend(); ++it) {
        if (it.value() != OutputAction::Default)
            store.setValue(hotkeyActionKey(it.key()), outputActionName(it.value()));
    }

    store.setValue(QStringLiteral("storage/endpoint"), storage.endpoint);
    store.setValue(QStringLiteral("storage/region"), storage.region);
    store.setValue(QStringLiteral("storage/bucket"), storage.bucket);
    store.setValue(QStringLiteral("storage/accessKeyId"), storage.accessKeyId);
    store.setValue(QStringLiteral("storage/publicBaseUrl"), storage.publicBaseUrl);
    store.setValue(QStringLiteral("storage/pathTemplate"), storage.pathTemplate);
    store.setValue(QStringLiteral("storage/addressing"), storage.addressing);
    store.setValue(QStringLiteral("storage/canDelete"), storage.canDelete);
    store.setValue(QStringLiteral("storage/manageUrl"), storage.manageUrl);

    store.setValue(QStringLiteral("tetherly/enabled"), tetherly.enabled);
    store.setValue(QStringLiteral("tetherly/apiBaseUrl"), tetherly.apiBaseUrl);
    store.setValue(QStringLiteral("tetherly/domain"), tetherly.domain);
    store.setValue(QStringLiteral("tetherly/folderId"),
                   QVariant::fromValue<qint64>(tetherly.folderId));
    store.setValue(QStringLiteral("tetherly/manageUrl"), tetherly.manageUrl);

    store.setValue(QStringLiteral("updates/check"), checkForUpdates);
    store.setValue(QStringLiteral("updates/skippedVersion"), skippedVersion);
    store.setValue(QStringLiteral("onboarding/done"), onboardingDone);

    store.sync();
}

} // namespace capturo
