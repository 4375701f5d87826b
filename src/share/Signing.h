#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <map>

namespace capturo {

// A request as the Signature Version 4 signer sees it. Header names are lower case; the map
// keeps them in byte order, which is the order the canonical request needs.
struct SigningRequest
{
    QByteArray method;
    QString path; // decoded; empty means "/"
    QList<QPair<QString, QString>> query;
    std::map<QByteArray, QByteArray> headers;
    QByteArray payloadHash; // lower-case hex SHA-256 of the body
};

struct SigningCredentials
{
    QString accessKeyId;
    QString secretAccessKey;
    QString region = QStringLiteral("us-east-1");
    QString service = QStringLiteral("s3");
};

[[nodiscard]] QByteArray amzDate(const QDateTime &time);
[[nodiscard]] QByteArray dateStamp(const QDateTime &time);
[[nodiscard]] QString uriEncode(const QString &text, bool encodeSlash);
[[nodiscard]] QByteArray sha256Hex(const QByteArray &data);

void stampHeaders(SigningRequest &request, const QDateTime &time);
[[nodiscard]] QByteArray signedHeaders(const SigningRequest &request);
[[nodiscard]] QByteArray canonicalQueryString(const SigningRequest &request);
[[nodiscard]] QByteArray canonicalRequest(const SigningRequest &request);
[[nodiscard]] QByteArray credentialScope(const QDateTime &time,
                                         const SigningCredentials &credentials);
[[nodiscard]] QByteArray stringToSign(const SigningRequest &request, const QDateTime &time,
                                      const SigningCredentials &credentials);
[[nodiscard]] QByteArray signingSignature(const SigningRequest &request, const QDateTime &time,
                                          const SigningCredentials &credentials);
[[nodiscard]] QByteArray authorizationHeader(const SigningRequest &request, const QDateTime &time,
                                             const SigningCredentials &credentials);

} // namespace capturo
