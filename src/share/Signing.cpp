#include "share/Signing.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>

namespace capturo {

namespace {

const char algorithm[] = "AWS4-HMAC-SHA256";

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

QByteArray amzDate(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray dateStamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QString uriEncode(const QString &text, bool encodeSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c) || (c == '/' && !encodeSlash)) {
            out.append(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0f]);
        }
    }
    return QString::fromLatin1(out);
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

void stampHeaders(SigningRequest &request, const QDateTime &time)
{
    request.headers[QByteArrayLiteral("x-amz-date")] = amzDate(time);
    request.headers[QByteArrayLiteral("x-amz-content-sha256")] = request.payloadHash;
}

QByteArray signedHeaders(const SigningRequest &request)
{
    QByteArray out;
    for (const auto &[name, value] : request.headers) {
        if (!out.isEmpty())
            out.append(';');
        out.append(name);
    }
    return out;
}

QByteArray canonicalQueryString(const SigningRequest &request)
{
    QList<QPair<QString, QString>> encoded;
    encoded.reserve(request.query.size());
    for (const auto &[key, value] : request.query)
        encoded.append({uriEncode(key, true), uriEncode(value, true)});
    // The encoded text is ASCII, so comparing code units is comparing bytes.
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto &[key, value] : std::as_const(encoded)) {
        if (!out.isEmpty())
            out.append('&');
        out.append(key.toLatin1());
        out.append('=');
        out.append(value.toLatin1());
    }
    return out;
}

QByteArray canonicalRequest(const SigningRequest &request)
{
    QByteArray out = request.method;
    out.append('\n');
    out.append(
        uriEncode(request.path.isEmpty() ? QStringLiteral("/") : request.path, false).toLatin1());
    out.append('\n');
    out.append(canonicalQueryString(request));
    out.append('\n');
    for (const auto &[name, value] : request.headers) {
        out.append(name);
        out.append(':');
        out.append(value.simplified());
        out.append('\n');
    }
    out.append('\n');
    out.append(signedHeaders(request));
    out.append('\n');
    out.append(request.payloadHash);
    return out;
}

QByteArray credentialScope(const QDateTime &time, const SigningCredentials &credentials)
{
    return dateStamp(time) + '/' + credentials.region.toUtf8() + '/' +
           credentials.service.toUtf8() + "/aws4_request";
}

QByteArray stringToSign(const SigningRequest &request, const QDateTime &time,
                        const SigningCredentials &credentials)
{
    return QByteArray(algorithm) + '\n' + amzDate(time) + '\n' +
           credentialScope(time, credentials) + '\n' + sha256Hex(canonicalRequest(request));
}

QByteArray signingSignature(const SigningRequest &request, const QDateTime &time,
                            const SigningCredentials &credentials)
{
    const QByteArray kDate = hmac("AWS4" + credentials.secretAccessKey.toUtf8(), dateStamp(time));
    const QByteArray kRegion = hmac(kDate, credentials.region.toUtf8());
    const QByteArray kService = hmac(kRegion, credentials.service.toUtf8());
    const QByteArray kSigning = hmac(kService, QByteArrayLiteral("aws4_request"));
    return hmac(kSigning, stringToSign(request, time, credentials)).toHex();
}

QByteArray authorizationHeader(const SigningRequest &request, const QDateTime &time,
                               const SigningCredentials &credentials)
{
    return QByteArray(algorithm) + " Credential=" + credentials.accessKeyId.toUtf8() + '/' +
           credentialScope(time, credentials) + ",SignedHeaders=" + signedHeaders(request) +
           ",Signature=" + signingSignature(request, time, credentials);
}

} // namespace capturo
