#include "share/Signing.h"
#include "share/StorageClient.h"
#include "support/Requirements.h"

#include <QDirIterator>
#include <QProcess>

using namespace capturo;

namespace {

const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// One case of the public test suite: a raw HTTP request and the expected intermediate texts.
struct SuiteCase
{
    SigningRequest request;
    QByteArray creq, sts, authz;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The suite writes folded header lines and repeated headers as separate lines; both mean one
// header whose values are joined by commas, which is what a caller hands to the signer.
bool parseSuiteRequest(const QByteArray &raw, SigningRequest *request)
{
    const int bodyStart = raw.indexOf("\n\n");
    const QByteArray head = bodyStart >= 0 ? raw.left(bodyStart) : raw;
    const QByteArray body = bodyStart >= 0 ? raw.mid(bodyStart + 2) : QByteArray();
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QByteArray requestLine = lines.first();
    const int firstSpace = requestLine.indexOf(' ');
    const int lastSpace = requestLine.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace <= firstSpace)
        return false;
    request->method = requestLine.left(firstSpace);
    const QByteArray target = requestLine.mid(firstSpace + 1, lastSpace - firstSpace - 1);
    const int question = target.indexOf('?');
    request->path = QString::fromUtf8(
        QByteArray::fromPercentEncoding(question >= 0 ? target.left(question) : target));
    if (question >= 0) {
        for (const QByteArray &pair : target.mid(question + 1).split('&')) {
            if (pair.isEmpty())
                continue;
            const int eq = pair.indexOf('=');
            const QByteArray key = eq >= 0 ? pair.left(eq) : pair;
            const QByteArray value = eq >= 0 ? pair.mid(eq + 1) : QByteArray();
            request->query.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                                   QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
        }
    }
    QByteArray lastName;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            if (lastName.isEmpty())
                return false;
            request->headers[lastName] += ',' + line.trimmed();
            continue;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        lastName = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = request->headers.find(lastName);
        if (it == request->headers.end())
            request->headers[lastName] = value;
        else
            it->second += ',' + value;
    }
    request->payloadHash = sha256Hex(body);
    return true;
}

QString vectorsDirectory()
{
    return QStringLiteral(CAPTURO_SIGV4_VECTORS_DIR);
}

const QString vectorsMissing = QStringLiteral("the public SigV4 test vectors (npm)");

// S3 signs the path as sent and never normalises it, so these cases do not apply.
const QStringList notForS3 = {
    QStringLiteral("normalize-path/get-relative"),
    QStringLiteral("normalize-path/get-relative-relative"),
    QStringLiteral("normalize-path/get-slash"),
    QStringLiteral("normalize-path/get-slash-dot-slash"),
    QStringLiteral("normalize-path/get-slash-pointless-dot"),
    QStringLiteral("normalize-path/get-slashes"),
};

} // namespace

class SigningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publicSuite_data();
    void publicSuite();
    void publicSuiteIsComplete();
    void documentedS3Example();
    void uriEncoding_data();
    void uriEncoding();
    void canonicalQuery();
    void canonicalRequestOfStorageRequest();
    void headerValuesAreSimplified();
    void localTimeIsSignedInUtc();
    void matchesBotocore();
};

void SigningTest::publicSuite_data()
{
    QTest::addColumn<QString>("casePath");
    const QDir root(vectorsDirectory());
    if (!root.exists()) {
        // One row, so that the test reports what is missing instead of running nothing.
        QTest::newRow("vectors not installed") << QString();
        return;
    }
    QStringList cases;
    QDirIterator it(root.path(), {QStringLiteral("*.req")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString req = it.next();
        cases.append(req.chopped(4));
    }
    cases.sort();
    for (const QString &c : std::as_const(cases)) {
        const QString relative = root.relativeFilePath(QFileInfo(c).path());
        if (!notForS3.contains(relative))
            QTest::newRow(qPrintable(relative)) << c;
    }
}

void SigningTest::publicSuite()
{
    CAPTURO_REQUIRE(QDir(vectorsDirectory()).exists(), vectorsMissing);
    QFETCH(QString, casePath);

    SigningRequest request;
    QVERIFY2(parseSuiteRequest(readFile(casePath + QStringLiteral(".req")), &request),
             "unreadable .req file");
    const QDateTime time = utc("2015-08-30T12:36:00Z");
    SigningCredentials credentials;
    credentials.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    credentials.secretAccessKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    credentials.region = QStringLiteral("us-east-1");
    credentials.service = QStringLiteral("service");

    QCOMPARE(canonicalRequest(request), readFile(casePath + QStringLiteral(".creq")));
    QCOMPARE(stringToSign(request, time, credentials), readFile(casePath + QStringLiteral(".sts")));
    // The suite separates the parts with ", "; this signer writes bare commas, which the
    // services accept alike. Everything else must match byte for byte.
    QCOMPARE(authorizationHeader(request, time, credentials),
             readFile(casePath + QStringLiteral(".authz")).replace(", ", ","));
}

void SigningTest::publicSuiteIsComplete()
{
    CAPTURO_REQUIRE(QDir(vectorsDirectory()).exists(), vectorsMissing);
    int cases = 0;
    QDirIterator it(vectorsDirectory(), {QStringLiteral("*.req")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString req = it.next();
        ++cases;
        for (const char *suffix : {".creq", ".sts", ".authz"})
            QVERIFY2(QFileInfo::exists(req.chopped(4) + QLatin1String(suffix)), qPrintable(req));
    }
    QCOMPARE(cases, 31);
}

void SigningTest::documentedS3Example()
{
    // The worked example of the S3 documentation: GET /test.txt with a Range header.
    SigningRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/test.txt");
    request.payloadHash = emptyHash;
    request.headers["host"] = "examplebucket.s3.amazonaws.com";
    request.headers["range"] = "bytes=0-9";
    const QDateTime time = utc("2013-05-24T00:00:00Z");
    stampHeaders(request, time);
    SigningCredentials credentials;
    credentials.accessKeyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    credentials.secretAccessKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    QCOMPARE(
        authorizationHeader(request, time, credentials),
        QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
                   "aws4_request,SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
                   "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"));
}

void SigningTest::uriEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodeSlash");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreserved") << QStringLiteral("AZaz09-._~") << false
                                << QStringLiteral("AZaz09-._~");
    QTest::newRow("path keeps slashes")
        << QStringLiteral("/a b+ü/c") << false << QStringLiteral("/a%20b%2B%C3%BC/c");
    QTest::newRow("query encodes slashes")
        << QStringLiteral("a/b=c&d") << true << QStringLiteral("a%2Fb%3Dc%26d");
    QTest::newRow("percent and upper-case escapes")
        << QStringLiteral("100%*\x7f") << true << QStringLiteral("100%25%2A%7F");
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("\xf0\x9f\x98\x80") << true << QStringLiteral("%F0%9F%98%80");
}

void SigningTest::uriEncoding()
{
    QFETCH(QString, text);
    QFETCH(bool, encodeSlash);
    QFETCH(QString, expected);
    QCOMPARE(uriEncode(text, encodeSlash), expected);
}

void SigningTest::canonicalQuery()
{
    SigningRequest request;
    request.query = {{QStringLiteral("b"), QStringLiteral("2")},
                     {QStringLiteral("a"), QStringLiteral("z/y")},
                     {QStringLiteral("a"), QStringLiteral("b")},
                     {QStringLiteral("empty"), QString()},
                     {QStringLiteral("A"), QStringLiteral("upper")}};
    QCOMPARE(canonicalQueryString(request), QByteArray("A=upper&a=b&a=z%2Fy&b=2&empty="));
    QCOMPARE(canonicalQueryString(SigningRequest()), QByteArray());
}

void SigningTest::canonicalRequestOfStorageRequest()
{
    SigningRequest request;
    request.method = "DELETE";
    request.payloadHash = sha256Hex(QByteArray());
    QCOMPARE(request.payloadHash, emptyHash);
    request.headers["host"] = "store.example:9000";
    stampHeaders(request, utc("2025-03-07T09:15:02Z"));
    QCOMPARE(request.headers.at("x-amz-content-sha256"), emptyHash);
    QCOMPARE(request.headers.at("x-amz-date"), QByteArray("20250307T091502Z"));
    QCOMPARE(signedHeaders(request), QByteArray("host;x-amz-content-sha256;x-amz-date"));
    QCOMPARE(canonicalRequest(request),
             QByteArray("DELETE\n/\n\nhost:store.example:9000\nx-amz-content-sha256:") + emptyHash +
                 "\nx-amz-date:20250307T091502Z\n\n" + "host;x-amz-content-sha256;x-amz-date\n" +
                 emptyHash);

    // Stamping twice replaces the earlier values.
    request.payloadHash = sha256Hex("x");
    stampHeaders(request, utc("2025-03-08T00:00:00Z"));
    QCOMPARE(request.headers.size(), size_t(3));
    QCOMPARE(request.headers.at("x-amz-content-sha256"), sha256Hex("x"));

    request.path = QStringLiteral("/bucket/a b+ü.png");
    QVERIFY(canonicalRequest(request).contains("\n/bucket/a%20b%2B%C3%BC.png\n"));
}

void SigningTest::headerValuesAreSimplified()
{
    SigningRequest request;
    request.method = "GET";
    request.payloadHash = emptyHash;
    request.headers["x-custom"] = "  one   two \t";
    QVERIFY(canonicalRequest(request).contains("\nx-custom:one two\n"));
}

void SigningTest::localTimeIsSignedInUtc()
{
    // 23:30 on 6 March at UTC-5 is already 7 March in UTC.
    const QDateTime local(QDate(2025, 3, 6), QTime(23, 30, 0), QTimeZone(-5 * 3600));
    SigningCredentials credentials;
    credentials.accessKeyId = QStringLiteral("AK");
    QCOMPARE(amzDate(local), QByteArray("20250307T043000Z"));
    QCOMPARE(dateStamp(local), QByteArray("20250307"));
    QCOMPARE(credentialScope(local, credentials), QByteArray("20250307/us-east-1/s3/aws4_request"));
    QCOMPARE(signingSignature(SigningRequest(), local, credentials),
             signingSignature(SigningRequest(), local.toUTC(), credentials));
}

// Botocore's S3 client is an independent implementation: for each request it builds the URL
// and the signed headers; signing the same headers here must give the same signature, and the
// storage client must address the object at the same place.
void SigningTest::matchesBotocore()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    CAPTURO_REQUIRE(QFileInfo::exists(python), QStringLiteral("Debian's /usr/bin/python3"));
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import botocore")});
    CAPTURO_REQUIRE(probe.waitForFinished(30000) && probe.exitCode() == 0,
                    QStringLiteral("python3-botocore for /usr/bin/python3"));

    struct Case
    {
        const char *method, *endpoint, *bucket, *key, *addressing, *region, *secret, *body;
    };
    const Case cases[] = {
        {"PUT", "http://localhost:9000", "shots", "2025/03/abc.png", "path", "us-east-1", "secret",
         "png bytes"},
        {"PUT", "http://localhost:9000/base///", "shots", "a b+ü/nested/c d.png", "path",
         "eu-central-1", "se cret+ü/x", ""},
        {"DELETE", "http://localhost:9000/", "my-bucket", "with space.txt", "virtual", "us-east-1",
         "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""},
        {"PUT", "https://store.example", "bkt", "plus+sign/ü.png", "virtual", "auto", "s", "x"},
        {"DELETE", "https://store.example:8443/prefix", "bkt", "k~e_y-1.2", "path", "weird-1", "s",
         ""},
    };
    QJsonArray input;
    for (const Case &c : cases) {
        input.append(QJsonObject{{QStringLiteral("method"), QString::fromUtf8(c.method)},
                                 {QStringLiteral("endpoint"), QString::fromUtf8(c.endpoint)},
                                 {QStringLiteral("bucket"), QString::fromUtf8(c.bucket)},
                                 {QStringLiteral("key"), QString::fromUtf8(c.key)},
                                 {QStringLiteral("addressing"), QString::fromUtf8(c.addressing)},
                                 {QStringLiteral("region"), QString::fromUtf8(c.region)},
                                 {QStringLiteral("accessKeyId"), QStringLiteral("AKID:user")},
                                 {QStringLiteral("secretAccessKey"), QString::fromUtf8(c.secret)},
                                 {QStringLiteral("body"), QString::fromUtf8(c.body)}});
    }
    QProcess botocore;
    botocore.start(python, {QStringLiteral(CAPTURO_BOTOCORE_HELPER)});
    botocore.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    botocore.closeWriteChannel();
    QVERIFY(botocore.waitForFinished(60000));
    QVERIFY2(botocore.exitCode() == 0, botocore.readAllStandardError().constData());
    const QJsonArray output = QJsonDocument::fromJson(botocore.readAllStandardOutput()).array();
    QCOMPARE(output.size(), input.size());

    static const QRegularExpression authPattern(QStringLiteral(
        "^AWS4-HMAC-SHA256 Credential=(.+), SignedHeaders=(.+), Signature=([0-9a-f]{64})$"));
    for (qsizetype i = 0; i < output.size(); ++i) {
        const Case &c = cases[i];
        const QJsonObject sent = output.at(i).toObject();
        const QString label = QStringLiteral("%1 %2 %3")
                                  .arg(QString::fromUtf8(c.method), QString::fromUtf8(c.addressing),
                                       QString::fromUtf8(c.key));
        QHash<QByteArray, QByteArray> headers;
        const QJsonObject sentHeaders = sent.value(QStringLiteral("headers")).toObject();
        for (auto it = sentHeaders.begin(); it != sentHeaders.end(); ++it)
            headers.insert(it.key().toLower().toUtf8(), it.value().toString().toUtf8());
        const auto match = authPattern.match(QString::fromUtf8(headers.value("authorization")));
        QVERIFY2(match.hasMatch(), qPrintable(label));

        StorageConfig config;
        config.endpoint = QString::fromUtf8(c.endpoint);
        config.bucket = QString::fromUtf8(c.bucket);
        config.virtualHostStyle = qstrcmp(c.addressing, "virtual") == 0;
        const QUrl ours = StorageClient::objectUrl(config, QString::fromUtf8(c.key));
        const QUrl theirs(sent.value(QStringLiteral("url")).toString());
        QCOMPARE(ours.scheme(), theirs.scheme());
        QCOMPARE(ours.host(), theirs.host());
        QCOMPARE(ours.port(), theirs.port());
        QCOMPARE(ours.path(QUrl::FullyDecoded), theirs.path(QUrl::FullyDecoded));
        QCOMPARE(StorageClient::hostHeader(ours), headers.value("host"));

        SigningRequest request;
        request.method = c.method;
        request.path = ours.path(QUrl::FullyDecoded);
        request.payloadHash = sha256Hex(QByteArray(c.body));
        QCOMPARE(request.payloadHash, headers.value("x-amz-content-sha256"));
        for (const QString &name : match.captured(2).split(QLatin1Char(';')))
            request.headers[name.toUtf8()] = headers.value(name.toUtf8());
        const QDateTime time =
            QDateTime::fromString(QString::fromLatin1(headers.value("x-amz-date")),
                                  QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        QVERIFY(time.isValid());
        const QDateTime utcTime(time.date(), time.time(), Qt::UTC);
        SigningCredentials credentials;
        credentials.accessKeyId = QStringLiteral("AKID:user");
        credentials.secretAccessKey = QString::fromUtf8(c.secret);
        credentials.region = QString::fromUtf8(c.region);
        QCOMPARE(credentialScope(utcTime, credentials).prepend("AKID:user/"),
                 match.captured(1).toUtf8());
        QVERIFY2(signingSignature(request, utcTime, credentials) == match.captured(3).toLatin1(),
                 qPrintable(label));
    }
}

QTEST_GUILESS_MAIN(SigningTest)
#include "tst_Signing.moc"
