#pragma once

#include <QByteArray>
#include <QDate>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

namespace capturo {

// What the update manifest offers for this system. The file fields are set together or not at
// all: without them the new version can only be offered through its page.
struct UpdateInfo
{
    QString version;
    QDate released;
    QString notes;
    QUrl page;
    QUrl url;
    QByteArray sha256;
    qint64 size = 0;
};

struct ParsedVersion
{
    QVersionNumber number;
    QString suffix;
};

[[nodiscard]] std::optional<ParsedVersion> parseVersion(const QString &text);
// A release is newer than a pre-release of the same number; suffixes compare as plain text.
[[nodiscard]] bool isNewer(const QString &a, const QString &b);
// The manifest member that names this system's file, from the running processor.
[[nodiscard]] QString platformKey();
[[nodiscard]] std::optional<UpdateInfo> parseUpdateInfo(const QByteArray &bytes,
                                                        const QString &platformKey,
                                                        bool requireHttps,
                                                        QString *error = nullptr);

} // namespace capturo

Q_DECLARE_METATYPE(capturo::UpdateInfo)
