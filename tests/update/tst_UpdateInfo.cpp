// The version rules and the manifest reader, as tables: what a release server may write, and
// what the program makes of it.
#include "update/UpdateInfo.h"

#include <QtTest>

using capturo::isNewer;
using capturo::parseUpdateInfo;
using capturo::parseVersion;
using capturo::UpdateInfo;

namespace {

const QByteArray goodSum = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const QString key = QStringLiteral("linux-x86_64");

QByteArray manifestWithFile(const QByteArray &url, const QByteArray &sha256,
                            const QByteArray &size = "1234")
{
    QByteArray manifest = "{\"version\": \"1.4.0\", \"files\": {\"linux-x86_64\": {";
    manifest += "\"url\": \"" + url + "\", \"sha256\": \"" + sha256 + "\", \"size\": " + size;
    return manifest + "}}}";
}

} // namespace

class UpdateInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "1.4.0" << true << "1.4"
                               << "";
        QTest::newRow("leading v") << "v2.0" << true << "2"
                                   << "";
        QTest::newRow("capital V and blanks") << "  V0.1.7 \n"
                                              << true << "0.1.7"
                                              << "";
        QTest::newRow("pre-release") << "1.2.0-beta.2" << true << "1.2"
                                     << "beta.2";
        QTest::newRow("build metadata dropped") << "1.2.0+5" << true << "1.2"
                                                << "";
        QTest::newRow("suffix without dash") << "1.2rc1" << true << "1.2"
                                             << "rc1";
        QTest::newRow("pre-release with metadata") << "1.2-rc.1+7" << true << "1.2"
                                                   << "rc.1+7";
        QTest::newRow("no numbers") << "beta" << false << ""
                                    << "";
        QTest::newRow("only v") << "v" << false << ""
                                << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        QTest::newRow("two letters v") << "vv1.0" << false << ""
                                       << "";
        QTest::newRow("sign before the numbers") << "v+11" << false << ""
                                                 << "";
        QTest::newRow("blank after the v") << "v 1.2" << false << ""
                                           << "";
    }
    void parsesVersions()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = parseVersion(text);
        QCOMPARE(parsed.has_value(), valid);
        if (!valid)
            return;
        QFETCH(QString, number);
        QFETCH(QString, suffix);
        QCOMPARE(parsed->number.toString(), number);
        QCOMPARE(parsed->suffix, suffix);
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        QTest::newRow("higher minor") << "1.3"
                                      << "1.2.9" << true;
        QTest::newRow("lower") << "1.2.9"
                               << "1.3" << false;
        QTest::newRow("trailing zero is equal") << "1.2"
                                                << "1.2.0" << false;
        QTest::newRow("trailing zero is equal, other way") << "1.2.0"
                                                           << "1.2" << false;
        QTest::newRow("release beats its pre-release") << "1.2.0"
                                                       << "1.2.0-beta" << true;
        QTest::newRow("pre-release loses to release") << "1.2.0-beta"
                                                      << "1.2.0" << false;
        QTest::newRow("build metadata does not count") << "1.2.0+5"
                                                       << "1.2.0" << false;
        QTest::newRow("build metadata is no pre-release") << "1.2.0"
                                                          << "1.2.0+5" << false;
        QTest::newRow("suffixes compare as text") << "1.2-beta.2"
                                                  << "1.2-beta.10" << true;
        QTest::newRow("rc after beta") << "1.2-rc.1"
                                       << "1.2-beta.9" << true;
        QTest::newRow("suffix case counts") << "1.2-b"
                                            << "1.2-B" << true;
        QTest::newRow("same pre-release") << "1.2-rc"
                                          << "1.2-rc" << false;
        QTest::newRow("v prefix") << "v2.0"
                                  << "0.1.7" << true;
        QTest::newRow("running rc, offered release") << "0.1.7"
                                                     << "0.1.7-rc.2" << true;
        QTest::newRow("same") << "0.1.7"
                              << "0.1.7" << false;
        QTest::newRow("first unreadable") << "latest"
                                          << "0.1.7" << false;
        QTest::newRow("second unreadable") << "0.1.7"
                                           << "" << false;
        QTest::newRow("numeric, not textual") << "0.10.0"
                                              << "0.9.9" << true;
    }
    void comparesVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(isNewer(a, b), newer);
    }

    void refusesManifests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString notJson = QStringLiteral("The update information is not valid JSON.");
        const QString noVersion = QStringLiteral("The update information has no valid version.");
        QTest::newRow("array") << QByteArray(R"([{"version": "2.0"}])") << notJson;
        QTest::newRow("truncated") << QByteArray(R"({"version": "2.0")") << notJson;
        QTest::newRow("empty") << QByteArray() << notJson;
        QTest::newRow("string") << QByteArray(R"("2.0")") << notJson;
        QTest::newRow("html page") << QByteArray("<html>Not here</html>") << notJson;
        QTest::newRow("no version") << QByteArray(R"({"notes": "x"})") << noVersion;
        QTest::newRow("version is a number") << QByteArray(R"({"version": 2.0})") << noVersion;
        QTest::newRow("version is words") << QByteArray(R"({"version": "latest"})") << noVersion;
        QTest::newRow("version blank") << QByteArray(R"({"version": "  "})") << noVersion;
    }
    void refusesManifests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QString message = QStringLiteral("untouched");
        QVERIFY(!parseUpdateInfo(bytes, key, true, &message));
        QCOMPARE(message, error);
        QVERIFY(!parseUpdateInfo(bytes, key, true, nullptr));
    }

    void readsEveryField()
    {
        const QJsonObject files{
            {QStringLiteral("windows-x86_64"),
             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://ostrane.example/w.exe")},
                         {QStringLiteral("sha256"), QString(64, QLatin1Char('0'))}}},
            {QStringLiteral("linux-x86_64"),
             QJsonObject{
                 {QStringLiteral("url"),
                  QStringLiteral("https://ostrane.example/Capturo.AppImage")},
                 {QStringLiteral("sha256"), QStringLiteral("  9F86D081884C7D659A2FEAA0C55AD0"
                                                           "15A3BF4F1B2B0B822CD15D6C15B0F00A08\t")},
                 {QStringLiteral("size"), 5000000000.0}}}};
        const QJsonObject manifest{
            {QStringLiteral("version"), QStringLiteral(" v1.4.0-rc.1 ")},
            {QStringLiteral("released"), QStringLiteral("2024-03-09")},
            {QStringLiteral("notes"), QStringLiteral("# New\n\n- faster")},
            {QStringLiteral("page"), QStringLiteral("https://ostrane.example/capturo/1.4")},
            {QStringLiteral("unknown"), QJsonObject{{QStringLiteral("ignored"), true}}},
            {QStringLiteral("files"), files}};
        const QByteArray bytes = QJsonDocument(manifest).toJson();
        QString error;
        const auto info = parseUpdateInfo(bytes, key, true, &error);
        QVERIFY2(info, qPrintable(error));
        QCOMPARE(info->version, QStringLiteral("v1.4.0-rc.1"));
        QCOMPARE(info->released, QDate(2024, 3, 9));
        QCOMPARE(info->notes, QStringLiteral("# New\n\n- faster"));
        QCOMPARE(info->page, QUrl(QStringLiteral("https://ostrane.example/capturo/1.4")));
        QCOMPARE(info->url, QUrl(QStringLiteral("https://ostrane.example/Capturo.AppImage")));
        QCOMPARE(info->sha256, goodSum);
        QCOMPARE(info->size, Q_INT64_C(5000000000));

        // Another system's entry is the one for that system.
        const auto windows = parseUpdateInfo(bytes, QStringLiteral("windows-x86_64"), true);
        QVERIFY(windows);
        QCOMPARE(windows->url, QUrl(QStringLiteral("https://ostrane.example/w.exe")));
        QCOMPARE(windows->size, 0);
    }

    void keepsOrDropsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("requireHttps");
        QTest::addColumn<bool>("kept");
        const QByteArray https = "https://ostrane.example/Capturo.AppImage";
        const QByteArray http = "http://127.0.0.1:8080/Capturo.AppImage";
        QTest::newRow("https, good checksum") << manifestWithFile(https, goodSum) << true << true;
        QTest::newRow("63 characters")
            << manifestWithFile(https, goodSum.left(63)) << true << false;
        QTest::newRow("65 characters") << manifestWithFile(https, goodSum + "0") << true << false;
        QTest::newRow("a g in it")
            << manifestWithFile(https, "g" + goodSum.mid(1)) << true << false;
        QTest::newRow("inner blank")
            << manifestWithFile(https, goodSum.left(32) + " " + goodSum.mid(33)) << true << false;
        QTest::newRow("http where https is required")
            << manifestWithFile(http, goodSum) << true << false;
        QTest::newRow("http allowed") << manifestWithFile(http, goodSum) << false << true;
        QTest::newRow("ftp never")
            << manifestWithFile("ftp://ostrane.example/c", goodSum) << false << false;
        QTest::newRow("no address") << manifestWithFile("", goodSum) << false << false;
        QTest::newRow("relative address")
            << manifestWithFile("Capturo.AppImage", goodSum) << false << false;
        QTest::newRow("no files") << QByteArray(R"({"version": "v2.0"})") << true << false;
        QTest::newRow("files is a list")
            << QByteArray(R"({"version": "2.0", "files": []})") << true << false;
        const QJsonObject otherSystem{
            {QStringLiteral("windows-x86_64"),
             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://a.example/x")},
                         {QStringLiteral("sha256"), QString::fromLatin1(goodSum)}}}};
        QTest::newRow("other systems only")
            << QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0")},
                                         {QStringLiteral("files"), otherSystem}})
                   .toJson()
            << true << false;
    }
    void keepsOrDropsTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, requireHttps);
        QFETCH(bool, kept);
        const auto info = parseUpdateInfo(bytes, key, requireHttps);
        QVERIFY(info);
        QCOMPARE(!info->url.isEmpty(), kept);
        QCOMPARE(!info->sha256.isEmpty(), kept);
        QCOMPARE(info->size != 0, kept && bytes.contains("size"));
    }

    void keepsOrDropsThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("requireHttps");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://ostrane.example/r" << true << true;
        QTest::newRow("http required away") << "http://ostrane.example/r" << true << false;
        QTest::newRow("http allowed") << "http://127.0.0.1/r" << false << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("lenient spaces") << "https://ostrane.example/release notes" << true << true;
    }
    void keepsOrDropsThePage()
    {
        QFETCH(QString, page);
        QFETCH(bool, requireHttps);
        QFETCH(bool, kept);
        QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("2.0")},
                             {QStringLiteral("page"), page}};
        const auto info = parseUpdateInfo(QJsonDocument(manifest).toJson(), key, requireHttps);
        QVERIFY(info);
        QCOMPARE(info->page.isValid(), kept);
    }

    void readsTheDateOnlyInIsoForm_data()
    {
        QTest::addColumn<QString>("released");
        QTest::addColumn<QDate>("date");
        QTest::newRow("iso") << "2025-01-31" << QDate(2025, 1, 31);
        QTest::newRow("not a day") << "2025-02-30" << QDate();
        QTest::newRow("other form") << "31.01.2025" << QDate();
        QTest::newRow("words") << "yesterday" << QDate();
    }
    void readsTheDateOnlyInIsoForm()
    {
        QFETCH(QString, released);
        QFETCH(QDate, date);
        QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("2.0")},
                             {QStringLiteral("released"), released}};
        const auto info = parseUpdateInfo(QJsonDocument(manifest).toJson(), key, true);
        QVERIFY(info);
        QCOMPARE(info->released, date);
    }

    // Release files are named after the kernel's name for the processor.
    void namesThisSystem()
    {
        QProcess uname;
        uname.start(QStringLiteral("uname"), {QStringLiteral("-m")});
        QVERIFY(uname.waitForFinished(5000));
        const QString machine = QString::fromLatin1(uname.readAllStandardOutput()).trimmed();
        QCOMPARE(capturo::platformKey(), QStringLiteral("linux-") + machine);
    }
};

QTEST_GUILESS_MAIN(UpdateInfoTest)
#include "tst_UpdateInfo.moc"
