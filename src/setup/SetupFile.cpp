#include "setup/SetupFile.h"

#include "core/ProductConstants.h"
#include "settings/AppSettings.h"
#include "setup/SecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace capturo {

namespace {

constexpr qsizetype maximumLabelLength = 200;
constexpr char setupType[] = "capturo.setup";
constexpr double readableVersion = 1;

QString tooLargeText()
{
    return QCoreApplication::translate("SetupFile",
                                       "This file is too large to be a Capturo setup file.");
}

QString notASetupFileText()
{
    return QCoreApplication::translate("SetupFile", "This isn't a Capturo setup file.");
}

const QRegularExpression &regionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]{0,63}$"));
    return pattern;
}

const QRegularExpression &bucketPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    return pattern;
}

// Printable ASCII without blanks: what access keys and API tokens are made of.
const QRegularExpression &keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[\\x21-\\x7e]{1,1024}$"));
    return pattern;
}

const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.{1,2048}$"));
    return pattern;
}

const QRegularExpression &addressingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(path|virtual-host)$"));
    return pattern;
}

const QRegularExpression &domainPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?=.{1,253}$)([a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+"
                       "[a-z][a-z0-9-]{0,61}[a-z0-9]$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Trims and shortens a free-text label without splitting a surrogate pair.
QString shortLabel(const QJsonValue &value)
{
    QString text = value.toString().trimmed();
    if (text.size() > maximumLabelLength) {
        qsizetype length = maximumLabelLength;
        if (text.at(length - 1).isHighSurrogate())
            --length;
        text.truncate(length);
    }
    return text;
}

// Validates the fields of one section in a fixed order. Only the first failure counts:
// once a field has failed, later fields are not examined.
class SectionReader
{
public:
    explicit SectionReader(const QJsonObject &object)
        : m_object(object)
    {}

    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }

    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    [[nodiscard]] QJsonValue value(const QString &key) const { return m_object.value(key); }

    QString text(const QString &key, bool required, const QRegularExpression &pattern)
    {
        if (failed())
            return {};
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull()) {
            if (required)
                fail(QCoreApplication::translate("SetupFile", "\"%1\" is missing.").arg(key));
            return {};
        }
        if (!value.isString()) {
            fail(QCoreApplication::translate("SetupFile", "\"%1\" must be text.").arg(key));
            return {};
        }
        const QString trimmed = value.toString().trimmed();
        if (trimmed.isEmpty()) {
            if (required)
                fail(QCoreApplication::translate("SetupFile", "\"%1\" is empty.").arg(key));
            return {};
        }
        if (!pattern.match(trimmed).hasMatch()) {
            fail(QCoreApplication::translate("SetupFile", "\"%1\" is not valid.").arg(key));
            return {};
        }
        return trimmed;
    }

    QString address(const QString &key, bool required)
    {
        const QString text = this->text(key, required, addressPattern());
        if (failed() || text.isEmpty())
            return text;
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) {
            fail(QCoreApplication::translate("SetupFile", "\"%1\" is not a valid address.")
                     .arg(key));
            return {};
        }
        if (url.scheme() != QLatin1String("https")) {
            fail(QCoreApplication::translate("SetupFile", "\"%1\" must start with https://.")
                     .arg(key));
            return {};
        }
        // Credentials in the address would travel outside the keychain; a query or fragment
        // would corrupt every request path built on top of the address.
        if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || url.hasQuery() ||
            url.hasFragment()) {
            fail(QCoreApplication::translate("SetupFile", "\"%1\" is not a valid address.")
                     .arg(key));
            return {};
        }
        return text;
    }

private:
    QJsonObject m_object;
    QString m_error;
};

std::optional<StorageSetup> readStorage(const QJsonObject &object, QString &error)
{
    SectionReader reader(object);
    StorageSetup storage;
    storage.endpoint = reader.address(QStringLiteral("endpoint"), true);
    storage.region = reader.text(QStringLiteral("region"), true, regionPattern());
    storage.bucket = reader.text(QStringLiteral("bucket"), true, bucketPattern());
    storage.accessKeyId = reader.text(QStringLiteral("accessKeyId"), true, keyPattern());
    storage.secretAccessKey = reader.text(QStringLiteral("secretAccessKey"), true, keyPattern());
    const QString addressing =
        reader.text(QStringLiteral("addressing"), false, addressingPattern());
    storage.addressing = addressing.isEmpty() ? QStringLiteral("path") : addressing;
    storage.publicUrl = reader.address(QStringLiteral("publicUrl"), false);
    storage.manageUrl = reader.address(QStringLiteral("manageUrl"), false);

    if (!reader.failed()) {
        const QJsonValue permissions = reader.value(QStringLiteral("permissions"));
        if (!permissions.isUndefined() && !permissions.isNull()) {
            if (!permissions.isArray()) {
                reader.fail(
                    QCoreApplication::translate("SetupFile", "\"permissions\" must be a list."));
            } else {
                QStringList names;
                for (const QJsonValue &entry : permissions.toArray()) {
                    if (!entry.isString()) {
                        reader.fail(QCoreApplication::translate(
                            "SetupFile", "\"permissions\" must be a list of names."));
                        break;
                    }
                    names.append(entry.toString());
                }
                if (!reader.failed() && !names.contains(QLatin1String("upload")))
                    reader.fail(
                        QCoreApplication::translate("SetupFile", "the access key may not upload."));
                storage.canDelete = names.contains(QLatin1String("delete"));
            }
        }
    }

    // A dotted bucket name in the host breaks the certificate's single-label wildcard.
    if (!reader.failed() && storage.addressing == QLatin1String("virtual-host") &&
        storage.bucket.contains(QLatin1Char('.'))) {
        reader.fail(QCoreApplication::translate(
            "SetupFile",
            "a bucket with dots in its name can't use virtual-host addresses over https."));
    }

    if (reader.failed()) {
        error = reader.error();
        return std::nullopt;
    }
    return storage;
}

std::optional<TetherlySetup> readTetherly(const QJsonObject &object, QString &error)
{
    SectionReader reader(object);
    TetherlySetup tetherly;
    tetherly.apiBaseUrl = reader.address(QStringLiteral("api"), false);
    if (tetherly.apiBaseUrl.isEmpty())
        tetherly.apiBaseUrl = QString::fromLatin1(product::defaultShortLinkApiBase);
    tetherly.apiKey = reader.text(QStringLiteral("token"), true, keyPattern());
    tetherly.domain = reader.text(QStringLiteral("domain"), true, domainPattern()).toLower();
    tetherly.manageUrl = reader.address(QStringLiteral("manageUrl"), false);
    if (reader.failed()) {
        error = reader.error();
        return std::nullopt;
    }
    return tetherly;
}

// Reads one optional section. Returns whether the section is present at all.
template<typename Section, typename Reader>
bool readSection(const QJsonObject &root, const QString &key, const QString &label, Reader reader,
                 std::optional<Section> &section, QStringList &problems)
{
    const QJsonValue value = root.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    QString reason;
    if (value.isObject())
        section = reader(value.toObject(), reason);
    else
        reason = QCoreApplication::translate("SetupFile", "the section is not valid.");
    if (!section) {
        problems.append(QCoreApplication::translate("SetupFile", "%1: %2").arg(label, reason));
    }
    return true;
}

bool isTrustedHost(const QString &host)
{
    const QString domain = QString::fromLatin1(product::webDomain);
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

void addUntrustedHost(const QString &address, QStringList &hosts)
{
    const QString host = QUrl(address).host(QUrl::FullyEncoded).toLower();
    if (!isTrustedHost(host) && !hosts.contains(host))
        hosts.append(host);
}

QString orNotSet(const QString &value)
{
    return value.isEmpty() ? QCoreApplication::translate("SetupFile", "Not set") : value;
}

QString onOff(bool on)
{
    return on ? QCoreApplication::translate("SetupFile", "On")
              : QCoreApplication::translate("SetupFile", "Off");
}

QString allowedText(bool allowed)
{
    return allowed ? QCoreApplication::translate("SetupFile", "Allowed")
                   : QCoreApplication::translate("SetupFile", "Not allowed");
}

} // namespace

SetupParseResult loadSetupFile(const QString &path)
{
    SetupParseResult result;
    // A pipe or a device would block the program until something writes to it, or forever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        result.error =
            QCoreApplication::translate("SetupFile", "The file could not be opened: %1")
                .arg(QCoreApplication::translate("SetupFile", "it is not a regular file."));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QCoreApplication::translate("SetupFile", "The file could not be opened: %1")
                           .arg(file.errorString());
        return result;
    }
    if (file.size() > maximumSetupFileSize) {
        result.error = tooLargeText();
        return result;
    }
    // One byte more than allowed is enough to tell a file that grew since size() apart.
    const QByteArray bytes = file.read(maximumSetupFileSize + 1);
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        result.error = QCoreApplication::translate("SetupFile", "The file could not be opened: %1")
                           .arg(file.errorString());
        return result;
    }
    return parseSetupFile(bytes);
}

SetupParseResult parseSetupFile(const QByteArray &bytes)
{
    SetupParseResult result;
    if (bytes.size() > maximumSetupFileSize) {
        result.error = tooLargeText();
        return result;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = notASetupFileText();
        return result;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("type")).toString() != QLatin1String(setupType)) {
        result.error = notASetupFileText();
        return result;
    }

    const QJsonValue version = root.value(QStringLiteral("version"));
    const double number = version.toDouble();
    if (!version.isDouble() || !(number >= 1) || number != std::floor(number)) {
        result.error = QCoreApplication::translate(
            "SetupFile", "This setup file is damaged: it has no valid version.");
        return result;
    }
    if (number > readableVersion) {
        result.needsNewerVersion = true;
        result.error = QCoreApplication::translate(
            "SetupFile", "This setup file was made for a newer version of Capturo. Update "
                         "Capturo, then open the file again.");
        return result;
    }

    SetupFile file;
    file.name = shortLabel(root.value(QStringLiteral("name")));
    file.issuer = shortLabel(root.value(QStringLiteral("issuer")));
    const QJsonValue created = root.value(QStringLiteral("created"));
    if (created.isString())
        file.created = QDateTime::fromString(created.toString().trimmed(), Qt::ISODateWithMs);

    const bool storagePresent = readSection<StorageSetup>(
        root, QStringLiteral("storage"), QCoreApplication::translate("SetupFile", "Stowbox"),
        readStorage, file.storage, file.problems);
    const bool tetherlyPresent = readSection<TetherlySetup>(
        root, QStringLiteral("tetherly"), QCoreApplication::translate("SetupFile", "Tetherly"),
        readTetherly, file.tetherly, file.problems);

    if (!storagePresent && !tetherlyPresent) {
        result.error =
            QCoreApplication::translate("SetupFile", "This setup file contains no settings.");
        return result;
    }
    if (!file.storage && !file.tetherly) {
        result.error =
            QCoreApplication::translate("SetupFile", "Nothing in this setup file can be used:") +
            QLatin1Char('\n') + file.problems.join(QLatin1Char('\n'));
        return result;
    }

    if (file.storage)
        addUntrustedHost(file.storage->endpoint, file.untrustedHosts);
    if (file.tetherly)
        addUntrustedHost(file.tetherly->apiBaseUrl, file.untrustedHosts);

    result.file = std::move(file);
    return result;
}

void SetupFile::applyTo(AppSettings &settings, QHash<QString, QString> &secrets) const
{
    if (storage) {
        if (settings.storage.bucket.isEmpty())
            settings.uploadAfterCapture = true;
        settings.storage.endpoint = storage->endpoint;
        settings.storage.region = storage->region;
        settings.storage.bucket = storage->bucket;
        settings.storage.accessKeyId = storage->accessKeyId;
        settings.storage.addressing = storage->addressing;
        settings.storage.publicBaseUrl = storage->publicUrl;
        settings.storage.canDelete = storage->canDelete;
        settings.storage.manageUrl = storage->manageUrl;
        secrets.insert(QString::fromLatin1(SecretStore::storageSecretKey),
                       storage->secretAccessKey);
    }
    if (tetherly) {
        settings.tetherly.enabled = true;
        settings.tetherly.apiBaseUrl = tetherly->apiBaseUrl;
        settings.tetherly.domain = tetherly->domain;
        settings.tetherly.folderId = 0;
        settings.tetherly.manageUrl = tetherly->manageUrl;
        secrets.insert(QString::fromLatin1(SecretStore::shortLinkApiKey), tetherly->apiKey);
    }
}

QList<SetupChange> describeChanges(const SetupFile &file, const AppSettings &settings)
{
    QList<SetupChange> rows;
    const auto row = [&rows](const QString &section, const QString &setting, const QString &current,
                             const QString &after) {
        rows.append({section, setting, orNotSet(current), orNotSet(after), false});
    };
    const auto secretRow = [&rows](const QString &section, const QString &setting) {
        rows.append({section, setting, QString(), QString(), true});
    };

    if (file.storage) {
        const QString section = QCoreApplication::translate("SetupFile", "Stowbox");
        const StorageSetup &storage = *file.storage;
        row(section, QCoreApplication::translate("SetupFile", "Bucket"), settings.storage.bucket,
            storage.bucket);
        row(section, QCoreApplication::translate("SetupFile", "Endpoint"),
            settings.storage.endpoint, storage.endpoint);
        row(section, QCoreApplication::translate("SetupFile", "Region"), settings.storage.region,
            storage.region);
        row(section, QCoreApplication::translate("SetupFile", "Access key ID"),
            settings.storage.accessKeyId, storage.accessKeyId);
        secretRow(section, QCoreApplication::translate("SetupFile", "Secret access key"));
        row(section, QCoreApplication::translate("SetupFile", "Addresses"),
            addressingLabel(settings.storage.addressing), addressingLabel(storage.addressing));
        row(section, QCoreApplication::translate("SetupFile", "Public address"),
            settings.storage.publicBaseUrl, storage.publicUrl);
        row(section, QCoreApplication::translate("SetupFile", "Deleting uploads"),
            allowedText(settings.storage.canDelete), allowedText(storage.canDelete));
        if (settings.storage.bucket.isEmpty()) {
            row(section, QCoreApplication::translate("SetupFile", "Upload after capture"),
                onOff(settings.uploadAfterCapture), onOff(true));
        }
    }

    if (file.tetherly) {
        const QString section = QCoreApplication::translate("SetupFile", "Tetherly");
        const TetherlySetup &tetherly = *file.tetherly;
        row(section, QCoreApplication::translate("SetupFile", "Short links"),
            onOff(settings.tetherly.enabled), onOff(true));
        row(section, QCoreApplication::translate("SetupFile", "Domain"), settings.tetherly.domain,
            tetherly.domain);
        secretRow(section, QCoreApplication::translate("SetupFile", "API key"));
        row(section, QCoreApplication::translate("SetupFile", "API address"),
            settings.tetherly.apiBaseUrl, tetherly.apiBaseUrl);
        const QString none = QCoreApplication::translate("SetupFile", "None");
        row(section, QCoreApplication::translate("SetupFile", "Group"),
            settings.tetherly.folderId < 1
                ? none
                : QCoreApplication::translate("SetupFile", "ID %1").arg(settings.tetherly.folderId),
            none);
    }
    return rows;
}

QString addressingLabel(const QString &value)
{
    if (value == QLatin1String("virtual-host"))
        return QCoreApplication::translate("SetupFile", "Virtual-host (bucket.endpoint)");
    return QCoreApplication::translate("SetupFile", "Path (endpoint/bucket)");
}

} // namespace capturo
