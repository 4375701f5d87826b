#include "update/UpdateInfo.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace capturo {

namespace {

bool isAllowed(const QUrl &url, bool requireHttps)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && !requireHttps);
}

bool isChecksum(const QByteArray &text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

std::optional<ParsedVersion> parseVersion(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('v')) || trimmed.startsWith(QLatin1Char('V')))
        trimmed.remove(0, 1);
    // Qt's number reader also takes a sign or white space before the digits ("v+11"); a
    // version starts with its digits.
    if (trimmed.isEmpty() || trimmed.at(0) < QLatin1Char('0') || trimmed.at(0) > QLatin1Char('9'))
        return std::nullopt;
    qsizetype end = 0;
    const QVersionNumber number = QVersionNumber::fromString(trimmed, &end);
    if (number.isNull())
        return std::nullopt;
    QString rest = trimmed.mid(end);
    if (rest.startsWith(QLatin1Char('+')))
        rest.clear();
    else if (rest.startsWith(QLatin1Char('-')))
        rest.remove(0, 1);
    return ParsedVersion{number.normalized(), rest};
}

bool isNewer(const QString &a, const QString &b)
{
    const std::optional<ParsedVersion> first = parseVersion(a);
    const std::optional<ParsedVersion> second = parseVersion(b);
    if (!first || !second)
        return false;
    const int order = QVersionNumber::compare(first->number, second->number);
    if (order != 0)
        return order > 0;
    if (first->suffix.isEmpty() == second->suffix.isEmpty())
        return QString::compare(first->suffix, second->suffix) > 0;
    return first->suffix.isEmpty();
}

QString platformKey()
{
    // Qt calls the 64-bit ARM processors "arm64"; release files go by the kernel's name.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    if (architecture == QLatin1String("arm64"))
        return QStringLiteral("linux-aarch64");
    return QStringLiteral("linux-") + architecture;
}

std::optional<UpdateInfo> parseUpdateInfo(const QByteArray &bytes, const QString &platformKey,
                                          bool requireHttps, QString *error)
{
    const auto fail = [error](const QString &text) -> std::optional<UpdateInfo> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(
            QCoreApplication::translate("Update", "The update information is not valid JSON."));
    const QJsonObject manifest = document.object();

    UpdateInfo info;
    info.version = manifest.value(QLatin1String("version")).toString().trimmed();
    if (!parseVersion(info.version))
        return fail(
            QCoreApplication::translate("Update", "The update information has no valid version."));
    info.released =
        QDate::fromString(manifest.value(QLatin1String("released")).toString(), Qt::ISODate);
    info.notes = manifest.value(QLatin1String("notes")).toString();
    const QUrl page(manifest.value(QLatin1String("page")).toString(), QUrl::TolerantMode);
    if (isAllowed(page, requireHttps))
        info.page = page;

    const QJsonObject file =
        manifest.value(QLatin1String("files")).toObject().value(platformKey).toObject();
    const QUrl url(file.value(QLatin1String("url")).toString(), QUrl::TolerantMode);
    const QByteArray sha256 =
        file.value(QLatin1String("sha256")).toString().trimmed().toLower().toLatin1();
    if (isAllowed(url, requireHttps) && isChecksum(sha256)) {
        info.url = url;
        info.sha256 = sha256;
        info.size = file.value(QLatin1String("size")).toInteger(0);
    }
    return info;
}

} // namespace capturo
