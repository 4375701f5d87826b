#pragma once

#include "annotate/Style.h"
#include "core/Command.h"
#include "core/ProductConstants.h"
#include "settings/ImageFormat.h"

#include <QKeySequence>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QString>

class QSettings;

namespace capturo {

// The S3-compatible store that uploads go to. The secret access key is not here: it lives in
// the keychain only.
struct StorageSettings
{
    QString endpoint = QString::fromLatin1(product::defaultStorageEndpoint);
    QString region = QStringLiteral("us-east-1");
    QString bucket;
    QString accessKeyId;
    QString publicBaseUrl;
    QString pathTemplate = QStringLiteral("%Y/%m/");
    // "path" or "virtual-host"; loading turns anything else into "path".
    QString addressing = QStringLiteral("path");
    bool canDelete = true;
    QString manageUrl;

    friend bool operator==(const StorageSettings &, const StorageSettings &) = default;
};

// The short-link service. Its API key lives in the keychain only.
struct TetherlySettings
{
    bool enabled = true;
    QString apiBaseUrl = QString::fromLatin1(product::defaultShortLinkApiBase);
    QString domain;
    // 0 means no folder.
    qint64 folderId = 0;
    QString manageUrl;

    friend bool operator==(const TetherlySettings &, const TetherlySettings &) = default;
};

// The key sequence a capture mode starts with on a fresh installation.
[[nodiscard]] QKeySequence defaultHotkey(CaptureMode mode);
// Every capture mode with its default key sequence.
[[nodiscard]] QMap<CaptureMode, QKeySequence> defaultHotkeys();

// The pictures folder (or the home folder when there is none) with "Capturo" appended. The
// folder is not created.
[[nodiscard]] QString defaultSaveDirectory();

// Every user preference as one copyable value. A default-constructed value holds the defaults.
struct AppSettings
{
    bool saveToDisk = true;
    bool copyImageToClipboard = false;
    bool uploadAfterCapture = true;
    bool showNotifications = true;
    QString saveDirectory = defaultSaveDirectory();
    QString fileNameTemplate = defaultFileNameTemplate();
    ImageFormat imageFormat = ImageFormat::Png;
    int jpegQuality = 90;
    bool openEditor = false;
    // The language Copy Text reads, as the recogniser names it ("eng", "chi_sim", "eng+deu").
    QString textLanguage = QStringLiteral("eng");
    annotate::Style annotateStyle;
    // Logical desktop coordinates; null until the first region capture.
    QRect lastRegion;
    // Always holds every capture mode; an empty sequence means no hotkey.
    QMap<CaptureMode, QKeySequence> hotkeys = defaultHotkeys();
    // Only modes whose hotkey does something other than the after-capture actions.
    QMap<CaptureMode, OutputAction> hotkeyActions;
    StorageSettings storage;
    TetherlySettings tetherly;
    bool checkForUpdates = true;
    QString skippedVersion;
    bool onboardingDone = false;

    [[nodiscard]] static QString defaultFileNameTemplate();

    // Defaults overlaid with whatever the store holds; damaged values fall back to their
    // defaults one by one, so loading never fails.
    [[nodiscard]] static AppSettings load(QSettings &store);
    // Writes every field and syncs. The caller checks QSettings::status afterwards.
    void save(QSettings &store) const;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

} // namespace capturo

Q_DECLARE_METATYPE(capturo::AppSettings)
