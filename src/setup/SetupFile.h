#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace capturo {

struct AppSettings;

// The storage section of a setup file, validated.
struct StorageSetup
{
    QString endpoint;
    QString region;
    QString bucket;
    QString accessKeyId;
    QString secretAccessKey;
    QString addressing = QStringLiteral("path");
    QString publicUrl;
    QString manageUrl;
    bool canDelete = true;
};

// The short-link section of a setup file, validated.
struct TetherlySetup
{
    QString apiBaseUrl;
    QString apiKey;
    QString domain;
    QString manageUrl;
};

// One row of the review table: a setting with its current and its imported value.
// Secret rows carry no values at all.
struct SetupChange
{
    QString section;
    QString setting;
    QString current;
    QString after;
    bool secret = false;
};

struct SetupFile
{
    QString name;
    QDateTime created;
    QString issuer;
    std::optional<StorageSetup> storage;
    std::optional<TetherlySetup> tetherly;
    // Sections left out, each as "<label>: <reason>".
    QStringList problems;
    // Hosts outside the maker's domain that would receive keys, storage first.
    QStringList untrustedHosts;

    // Writes the file's settings into `settings` and its keys into `secrets` (keychain key
    // name to value); the caller saves both.
    void applyTo(AppSettings &settings, QHash<QString, QString> &secrets) const;
};

struct SetupParseResult
{
    std::optional<SetupFile> file;
    QString error;
    bool needsNewerVersion = false;
};

inline constexpr qsizetype maximumSetupFileSize = 65536;

[[nodiscard]] SetupParseResult loadSetupFile(const QString &path);
[[nodiscard]] SetupParseResult parseSetupFile(const QByteArray &bytes);
[[nodiscard]] QList<SetupChange> describeChanges(const SetupFile &file,
                                                 const AppSettings &settings);
[[nodiscard]] QString addressingLabel(const QString &value);

} // namespace capturo
