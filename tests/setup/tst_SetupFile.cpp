#include "settings/AppSettings.h"
#include "setup/SetupFile.h"
#include "support/Fifo.h"
#include "support/SetupFixtures.h"

using namespace capturo;

namespace {

// JSON written with single quotes, so that the fixtures read easily in C++ string literals.
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

const QJsonObject validStorage{
    {QStringLiteral("endpoint"), QStringLiteral("https://stowbox.ostrane.example")},
    {QStringLiteral("region"), QStringLiteral("eu-central-1")},
    {QStringLiteral("bucket"), QStringLiteral("team-shots")},
    {QStringLiteral("accessKeyId"), QStringLiteral("AKIDEXAMPLE")},
    {QStringLiteral("secretAccessKey"), QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")},
};

const QJsonObject validTetherly{
    {QStringLiteral("token"), QStringLiteral("tly_0123456789")},
    {QStringLiteral("domain"), QStringLiteral("go.ostrane.example")},
};

QJsonObject fileWith(const QJsonValue &storage, const QJsonValue &tetherly)
{
    return capturo::test::setupFileObject(storage, tetherly);
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject merged(QJsonObject base, const QByteArray &changes, const QStringList &removed)
{
    const QJsonObject overrides = QJsonDocument::fromJson(changes).object();
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        base.insert(it.key(), it.value());
    for (const QString &key : removed)
        base.remove(key);
    return base;
}

// A syntactically valid setup file of exactly `size` bytes, padded with blanks inside.
QByteArray fileOfSize(qsizetype size)
{
    QByteArray bytes = bytesOf(fileWith(validStorage, QJsonValue::Undefined));
    bytes.insert(1, QByteArray(size - bytes.size(), ' '));
    return bytes;
}

SetupFile parsedFile(const QJsonObject &root)
{
    const SetupParseResult result = parseSetupFile(bytesOf(root));
    if (!result.file)
        qWarning() << "unexpected refusal:" << result.error;
    return result.file.value_or(SetupFile());
}

} // namespace

class SetupFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("needsNewerVersion");

        const QString notSetup = QStringLiteral("This isn't a Capturo setup file.");
        const QString damaged =
            QStringLiteral("This setup file is damaged: it has no valid version.");
        const QString newer = QStringLiteral("This setup file was made for a newer version of "
                                             "Capturo. Update Capturo, then open the file again.");
        const QByteArray storage = bytesOf(validStorage);

        QTest::newRow("too large")
            << fileOfSize(65537)
            << QStringLiteral("This file is too large to be a Capturo setup file.") << false;
        QTest::newRow("empty") << QByteArray() << notSetup << false;
        QTest::newRow("not JSON") << QByteArray("type=capturo.setup") << notSetup << false;
        QTest::newRow("truncated JSON")
            << QByteArray(json("{'type':'capturo.setup','version':1,'storage':{")) << notSetup
            << false;
        QTest::newRow("array") << QByteArray(json("[{'type':'capturo.setup'}]")) << notSetup
                               << false;
        QTest::newRow("no type") << QByteArray(json("{'version':1}")) << notSetup << false;
        QTest::newRow("other type")
            << QByteArray(json("{'type':'capturo.settings','version':1}")) << notSetup << false;
        QTest::newRow("type with blank")
            << QByteArray(json("{'type':'capturo.setup ','version':1}")) << notSetup << false;
        QTest::newRow("type not text")
            << QByteArray(json("{'type':1,'version':1}")) << notSetup << false;
        QTest::newRow("no version")
            << QByteArray(json("{'type':'capturo.setup'}")) << damaged << false;
        QTest::newRow("version as text")
            << QByteArray(json("{'type':'capturo.setup','version':'1'}")) << damaged << false;
        QTest::newRow("version 1.5")
            << QByteArray(json("{'type':'capturo.setup','version':1.5}")) << damaged << false;
        QTest::newRow("version 0")
            << QByteArray(json("{'type':'capturo.setup','version':0}")) << damaged << false;
        QTest::newRow("version -1")
            << QByteArray(json("{'type':'capturo.setup','version':-1}")) << damaged << false;
        QTest::newRow("version null")
            << QByteArray(json("{'type':'capturo.setup','version':null}")) << damaged << false;
        // The version is checked before the sections: a newer file is never half-read.
        QTest::newRow("version 2")
            << QByteArray(json("{'type':'capturo.setup','version':2,'storage':") + storage + "}")
            << newer << true;
        QTest::newRow("version 1e300")
            << QByteArray(json("{'type':'capturo.setup','version':1e300}")) << newer << true;
        QTest::newRow("no sections")
            << QByteArray(json("{'type':'capturo.setup','version':1}"))
            << QStringLiteral("This setup file contains no settings.") << false;
        QTest::newRow("null sections")
            << QByteArray(
                   json("{'type':'capturo.setup','version':1,'storage':null,'tetherly':null}"))
            << QStringLiteral("This setup file contains no settings.") << false;
        QTest::newRow("only an invalid storage section")
            << bytesOf(
                   fileWith(merged(validStorage, json("{'region':5}"), {}), QJsonValue::Undefined))
            << QStringLiteral("Nothing in this setup file can be used:\n"
                              "Stowbox: \"region\" must be text.")
            << false;
        QTest::newRow("both sections invalid")
            << bytesOf(fileWith(QStringLiteral("storage"), QJsonArray()))
            << QStringLiteral("Nothing in this setup file can be used:\n"
                              "Stowbox: the section is not valid.\n"
                              "Tetherly: the section is not valid.")
            << false;
    }

    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(bool, needsNewerVersion);
        const SetupParseResult result = parseSetupFile(bytes);
        QVERIFY(!result.file);
        QCOMPARE(result.error, error);
        QCOMPARE(result.needsNewerVersion, needsNewerVersion);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("65536 bytes") << qsizetype(65536) << true;
        QTest::newRow("65537 bytes") << qsizetype(65537) << false;
        QTest::newRow("1 MiB") << qsizetype(1 << 20) << false;
    }

    void sizeLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, accepted);
        const QByteArray bytes = fileOfSize(size);
        QCOMPARE(bytes.size(), size);
        const QString tooLarge =
            QStringLiteral("This file is too large to be a Capturo setup file.");

        const SetupParseResult parsed = parseSetupFile(bytes);
        QCOMPARE(parsed.file.has_value(), accepted);
        QCOMPARE(parsed.error, accepted ? QString() : tooLarge);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sized.capturo"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
        file.close();
        const SetupParseResult loaded = loadSetupFile(path);
        QCOMPARE(loaded.file.has_value(), accepted);
        QCOMPARE(loaded.error, accepted ? QString() : tooLarge);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("missing.capturo");
        QTest::newRow("folder") << QStringLiteral("folder.capturo");
    }

    void unreadableFiles()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.capturo")));
        const SetupParseResult result = loadSetupFile(dir.filePath(name));
        QVERIFY(!result.file);
        QVERIFY2(result.error.startsWith(QStringLiteral("The file could not be opened: ")),
                 qPrintable(result.error));
        QVERIFY(result.error.size() > QStringLiteral("The file could not be opened: ").size());
    }

    void pipeIsRefusedAtOnce()
    {
        // Reading a pipe nobody writes to would freeze the program.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.capturo"));
        QVERIFY(test::makeFifo(path));
        SetupParseResult result;
        QVERIFY2(test::finishesWithoutBlocking(path, [&] { result = loadSetupFile(path); }),
                 "reading a pipe blocked");
        QVERIFY(!result.file);
        QCOMPARE(result.error,
                 QStringLiteral("The file could not be opened: it is not a regular file."));
    }

    void loadsAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("team.capturo"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytesOf(fileWith(validStorage, validTetherly)));
        file.close();
        const SetupParseResult result = loadSetupFile(path);
        QVERIFY2(result.file, qPrintable(result.error));
        QVERIFY(result.file->storage && result.file->tetherly);
    }

    // Each row changes one valid section and names the reason it must fail with ("" = valid).
    void sectionRules_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        const QString storage = QStringLiteral("storage");
        const QString tetherly = QStringLiteral("tetherly");

        QTest::newRow("storage valid") << storage << QByteArray("{}") << none << QString();
        QTest::newRow("endpoint missing")
            << storage << QByteArray("{}") << QStringList{QStringLiteral("endpoint")}
            << QStringLiteral("\"endpoint\" is missing.");
        QTest::newRow("endpoint null") << storage << QByteArray(json("{'endpoint':null}")) << none
                                       << QStringLiteral("\"endpoint\" is missing.");
        QTest::newRow("endpoint blank") << storage << QByteArray(json("{'endpoint':'  '}")) << none
                                        << QStringLiteral("\"endpoint\" is empty.");
        QTest::newRow("endpoint number") << storage << QByteArray(json("{'endpoint':443}")) << none
                                         << QStringLiteral("\"endpoint\" must be text.");
        QTest::newRow("endpoint http")
            << storage << QByteArray(json("{'endpoint':'http://stowbox.ostrane.example'}")) << none
            << QStringLiteral("\"endpoint\" must start with https://.");
        QTest::newRow("endpoint ftp")
            << storage << QByteArray(json("{'endpoint':'ftp://host.test'}")) << none
            << QStringLiteral("\"endpoint\" must start with https://.");
        QTest::newRow("endpoint without host")
            << storage << QByteArray(json("{'endpoint':'stowbox.ostrane.example'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint https: only")
            << storage << QByteArray(json("{'endpoint':'https:stowbox'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with query")
            << storage << QByteArray(json("{'endpoint':'https://s.ostrane.example/?a=b'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with empty query")
            << storage << QByteArray(json("{'endpoint':'https://s.ostrane.example/?'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with fragment")
            << storage << QByteArray(json("{'endpoint':'https://s.ostrane.example/#x'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with user")
            << storage << QByteArray(json("{'endpoint':'https://me@s.ostrane.example'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with password")
            << storage << QByteArray(json("{'endpoint':'https://me:pw@s.ostrane.example'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with empty user info")
            << storage << QByteArray(json("{'endpoint':'https://@s.ostrane.example'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with blank inside")
            << storage << QByteArray(json("{'endpoint':'https://s.ostrane .example'}")) << none
            << QStringLiteral("\"endpoint\" is not a valid address.");
        QTest::newRow("endpoint with line break")
            << storage << QByteArray(json("{'endpoint':'https://s.ostrane.example/\\nx'}")) << none
            << QStringLiteral("\"endpoint\" is not valid.");
        QTest::newRow("endpoint of 2048 characters")
            << storage
            << QByteArray(json("{'endpoint':'https://s.ostrane.example/") +
                          QByteArray(2048 - 26, 'a') + "\"}")
            << none << QString();
        QTest::newRow("endpoint of 2049 characters")
            << storage
            << QByteArray(json("{'endpoint':'https://s.ostrane.example/") +
                          QByteArray(2049 - 26, 'a') + "\"}")
            << none << QStringLiteral("\"endpoint\" is not valid.");
        QTest::newRow("endpoint with port and path")
            << storage << QByteArray(json("{'endpoint':' https://s.ostrane.example:9000/base '}"))
            << none << QString();
        QTest::newRow("region number (first error wins)")
            << storage << QByteArray(json("{'region':5,'bucket':7,'permissions':'all'}")) << none
            << QStringLiteral("\"region\" must be text.");
        QTest::newRow("region with underscore")
            << storage << QByteArray(json("{'region':'eu_central'}")) << none
            << QStringLiteral("\"region\" is not valid.");
        QTest::newRow("region starting with dash")
            << storage << QByteArray(json("{'region':'-eu'}")) << none
            << QStringLiteral("\"region\" is not valid.");
        QTest::newRow("region of 65 characters")
            << storage << QByteArray(json("{'region':'") + QByteArray(65, 'r') + "\"}") << none
            << QStringLiteral("\"region\" is not valid.");
        QTest::newRow("region of 64 characters")
            << storage << QByteArray(json("{'region':'") + QByteArray(64, 'r') + "\"}") << none
            << QString();
        QTest::newRow("bucket missing after bad endpoint")
            << storage << QByteArray(json("{'endpoint':'http://x.test'}"))
            << QStringList{QStringLiteral("bucket")}
            << QStringLiteral("\"endpoint\" must start with https://.");
        QTest::newRow("bucket capitals") << storage << QByteArray(json("{'bucket':'Team'}")) << none
                                         << QStringLiteral("\"bucket\" is not valid.");
        QTest::newRow("bucket too short") << storage << QByteArray(json("{'bucket':'ab'}")) << none
                                          << QStringLiteral("\"bucket\" is not valid.");
        QTest::newRow("bucket ending in dot") << storage << QByteArray(json("{'bucket':'team.'}"))
                                              << none << QStringLiteral("\"bucket\" is not valid.");
        QTest::newRow("bucket of 64 characters")
            << storage << QByteArray(json("{'bucket':'") + QByteArray(64, 'b') + "\"}") << none
            << QStringLiteral("\"bucket\" is not valid.");
        QTest::newRow("access key with blank")
            << storage << QByteArray(json("{'accessKeyId':'AKID EXAMPLE'}")) << none
            << QStringLiteral("\"accessKeyId\" is not valid.");
        QTest::newRow("access key non-ASCII")
            << storage << QByteArray(json("{'accessKeyId':'AKIDÄ'}")) << none
            << QStringLiteral("\"accessKeyId\" is not valid.");
        QTest::newRow("secret missing")
            << storage << QByteArray("{}") << QStringList{QStringLiteral("secretAccessKey")}
            << QStringLiteral("\"secretAccessKey\" is missing.");
        QTest::newRow("secret of 1025 characters")
            << storage << QByteArray(json("{'secretAccessKey':'") + QByteArray(1025, 's') + "\"}")
            << none << QStringLiteral("\"secretAccessKey\" is not valid.");
        QTest::newRow("secret with tab")
            << storage << QByteArray(json("{'secretAccessKey':'abc\\tdef'}")) << none
            << QStringLiteral("\"secretAccessKey\" is not valid.");
        QTest::newRow("addressing blank")
            << storage << QByteArray(json("{'addressing':' '}")) << none << QString();
        QTest::newRow("addressing null")
            << storage << QByteArray(json("{'addressing':null}")) << none << QString();
        QTest::newRow("addressing capitals")
            << storage << QByteArray(json("{'addressing':'Path'}")) << none
            << QStringLiteral("\"addressing\" is not valid.");
        QTest::newRow("addressing unknown")
            << storage << QByteArray(json("{'addressing':'dns'}")) << none
            << QStringLiteral("\"addressing\" is not valid.");
        QTest::newRow("addressing not text")
            << storage << QByteArray(json("{'addressing':true}")) << none
            << QStringLiteral("\"addressing\" must be text.");
        QTest::newRow("virtual-host with dotted bucket")
            << storage << QByteArray(json("{'addressing':'virtual-host','bucket':'my.bucket'}"))
            << none
            << QStringLiteral("a bucket with dots in its name can't use virtual-host "
                              "addresses over https.");
        QTest::newRow("path with dotted bucket")
            << storage << QByteArray(json("{'addressing':'path','bucket':'my.bucket'}")) << none
            << QString();
        // The dots rule comes last: an earlier field's error is reported instead.
        QTest::newRow("dotted bucket and bad permissions")
            << storage
            << QByteArray(json(
                   "{'addressing':'virtual-host','bucket':'my.bucket','permissions':['delete']}"))
            << none << QStringLiteral("the access key may not upload.");
        QTest::newRow("public address http")
            << storage << QByteArray(json("{'publicUrl':'http://cdn.test'}")) << none
            << QStringLiteral("\"publicUrl\" must start with https://.");
        QTest::newRow("public address not text")
            << storage << QByteArray(json("{'publicUrl':[]}")) << none
            << QStringLiteral("\"publicUrl\" must be text.");
        QTest::newRow("manage address with query")
            << storage << QByteArray(json("{'manageUrl':'https://d.test/?t=secret'}")) << none
            << QStringLiteral("\"manageUrl\" is not a valid address.");
        QTest::newRow("public address before manage address")
            << storage << QByteArray(json("{'publicUrl':'http://a.test','manageUrl':5}")) << none
            << QStringLiteral("\"publicUrl\" must start with https://.");
        QTest::newRow("permissions not a list")
            << storage << QByteArray(json("{'permissions':'upload'}")) << none
            << QStringLiteral("\"permissions\" must be a list.");
        QTest::newRow("permissions with a number")
            << storage << QByteArray(json("{'permissions':['upload',1]}")) << none
            << QStringLiteral("\"permissions\" must be a list of names.");
        QTest::newRow("permissions without upload")
            << storage << QByteArray(json("{'permissions':['delete']}")) << none
            << QStringLiteral("the access key may not upload.");
        QTest::newRow("permissions empty")
            << storage << QByteArray(json("{'permissions':[]}")) << none
            << QStringLiteral("the access key may not upload.");
        QTest::newRow("storage section not an object")
            << storage << QByteArray("[]") << none << QStringLiteral("the section is not valid.");

        QTest::newRow("tetherly valid") << tetherly << QByteArray("{}") << none << QString();
        QTest::newRow("api http") << tetherly << QByteArray(json("{'api':'http://t.test/api'}"))
                                  << none << QStringLiteral("\"api\" must start with https://.");
        QTest::newRow("api before token")
            << tetherly << QByteArray(json("{'api':7}")) << QStringList{QStringLiteral("token")}
            << QStringLiteral("\"api\" must be text.");
        QTest::newRow("token missing")
            << tetherly << QByteArray("{}") << QStringList{QStringLiteral("token")}
            << QStringLiteral("\"token\" is missing.");
        QTest::newRow("token blank") << tetherly << QByteArray(json("{'token':'\\t'}")) << none
                                     << QStringLiteral("\"token\" is empty.");
        QTest::newRow("domain missing")
            << tetherly << QByteArray("{}") << QStringList{QStringLiteral("domain")}
            << QStringLiteral("\"domain\" is missing.");
        QTest::newRow("domain single label")
            << tetherly << QByteArray(json("{'domain':'localhost'}")) << none
            << QStringLiteral("\"domain\" is not valid.");
        QTest::newRow("domain numeric top level")
            << tetherly << QByteArray(json("{'domain':'10.0.0.1'}")) << none
            << QStringLiteral("\"domain\" is not valid.");
        QTest::newRow("domain with scheme")
            << tetherly << QByteArray(json("{'domain':'https://go.test'}")) << none
            << QStringLiteral("\"domain\" is not valid.");
        QTest::newRow("domain label ending in dash")
            << tetherly << QByteArray(json("{'domain':'go-.example.com'}")) << none
            << QStringLiteral("\"domain\" is not valid.");
        QTest::newRow("domain of 254 characters")
            << tetherly
            << QByteArray(json("{'domain':'") + QByteArray(63, 'a') + '.' + QByteArray(63, 'b') +
                          '.' + QByteArray(63, 'c') + '.' + QByteArray(62, 'd') + "\"}")
            << none << QStringLiteral("\"domain\" is not valid.");
        QTest::newRow("domain of 253 characters")
            << tetherly
            << QByteArray(json("{'domain':'") + QByteArray(63, 'a') + '.' + QByteArray(63, 'b') +
                          '.' + QByteArray(63, 'c') + '.' + QByteArray(61, 'd') + "\"}")
            << none << QString();
        QTest::newRow("domain in capitals")
            << tetherly << QByteArray(json("{'domain':'Go.Ex.COM'}")) << none << QString();
        QTest::newRow("manage address with fragment")
            << tetherly << QByteArray(json("{'manageUrl':'https://d.test/#links'}")) << none
            << QStringLiteral("\"manageUrl\" is not a valid address.");
        QTest::newRow("tetherly section a string") << tetherly << QByteArray(json("'on'")) << none
                                                   << QStringLiteral("the section is not valid.");
    }

    void sectionRules()
    {
        QFETCH(QString, section);
        QFETCH(QByteArray, changes);
        QFETCH(QStringList, removed);
        QFETCH(QString, reason);

        const bool isStorage = section == QLatin1String("storage");
        const QJsonDocument changeDocument = QJsonDocument::fromJson(changes);
        // A change that is not an object replaces the whole section.
        const QJsonValue changed =
            changeDocument.isObject()
                ? QJsonValue(merged(isStorage ? validStorage : validTetherly, changes, removed))
            : changes.startsWith('"') ? QJsonValue(QString::fromUtf8(changes.mid(1).chopped(1)))
                                      : QJsonValue(changeDocument.array());
        const QJsonObject root =
            isStorage ? fileWith(changed, validTetherly) : fileWith(validStorage, changed);
        const SetupParseResult result = parseSetupFile(bytesOf(root));
        QVERIFY2(result.file, qPrintable(result.error));
        const SetupFile &file = *result.file;
        const bool sectionKept = isStorage ? file.storage.has_value() : file.tetherly.has_value();
        if (reason.isEmpty()) {
            QCOMPARE(file.problems, QStringList());
            QVERIFY(sectionKept);
        } else {
            const QString label =
                isStorage ? QStringLiteral("Stowbox") : QStringLiteral("Tetherly");
            QCOMPARE(file.problems, QStringList{label + QStringLiteral(": ") + reason});
            QVERIFY(!sectionKept);
            // The other section is still usable.
            QVERIFY(isStorage ? file.tetherly.has_value() : file.storage.has_value());
        }
    }

    void storageValues_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<QString>("addressing");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("defaults") << QByteArray("{}") << QStringLiteral("path") << true;
        QTest::newRow("permissions null")
            << QByteArray(json("{'permissions':null}")) << QStringLiteral("path") << true;
        QTest::newRow("upload only")
            << QByteArray(json("{'permissions':['upload']}")) << QStringLiteral("path") << false;
        QTest::newRow("upload and delete")
            << QByteArray(json("{'permissions':['list','delete','upload']}"))
            << QStringLiteral("path") << true;
        QTest::newRow("virtual-host") << QByteArray(json("{'addressing':' virtual-host '}"))
                                      << QStringLiteral("virtual-host") << true;
    }

    void storageValues()
    {
        QFETCH(QByteArray, changes);
        QFETCH(QString, addressing);
        QFETCH(bool, canDelete);
        QJsonObject storage = merged(validStorage, changes, {});
        storage.insert(QStringLiteral("region"), QStringLiteral("  eu-central-1\n"));
        storage.insert(QStringLiteral("publicUrl"), QStringLiteral(" https://cdn.test/shots "));
        const SetupFile file = parsedFile(fileWith(storage, QJsonValue::Undefined));
        QVERIFY(file.storage);
        QCOMPARE(file.storage->endpoint, QStringLiteral("https://stowbox.ostrane.example"));
        QCOMPARE(file.storage->region, QStringLiteral("eu-central-1"));
        QCOMPARE(file.storage->bucket, QStringLiteral("team-shots"));
        QCOMPARE(file.storage->accessKeyId, QStringLiteral("AKIDEXAMPLE"));
        QCOMPARE(file.storage->secretAccessKey,
                 QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"));
        QCOMPARE(file.storage->publicUrl, QStringLiteral("https://cdn.test/shots"));
        QCOMPARE(file.storage->manageUrl, QString());
        QCOMPARE(file.storage->addressing, addressing);
        QCOMPARE(file.storage->canDelete, canDelete);
        QVERIFY(!file.tetherly);
    }

    void tetherlyValues()
    {
        QJsonObject tetherly = validTetherly;
        tetherly.insert(QStringLiteral("domain"), QStringLiteral(" Links.Example.ORG "));
        SetupFile file = parsedFile(fileWith(QJsonValue::Undefined, tetherly));
        QVERIFY(file.tetherly);
        QCOMPARE(file.tetherly->apiBaseUrl, QStringLiteral("https://tetherly.ostrane.example/api"));
        QCOMPARE(file.tetherly->apiKey, QStringLiteral("tly_0123456789"));
        QCOMPARE(file.tetherly->domain, QStringLiteral("links.example.org"));
        QCOMPARE(file.untrustedHosts, QStringList());

        tetherly.insert(QStringLiteral("api"), QStringLiteral("https://links.ostrane.example/v2"));
        tetherly.insert(QStringLiteral("manageUrl"), QStringLiteral("https://d.ostrane.example"));
        file = parsedFile(fileWith(QJsonValue::Undefined, tetherly));
        QCOMPARE(file.tetherly->apiBaseUrl, QStringLiteral("https://links.ostrane.example/v2"));
        QCOMPARE(file.tetherly->manageUrl, QStringLiteral("https://d.ostrane.example"));
    }

    void labels_data()
    {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QJsonValue>("created");
        QTest::addColumn<QDateTime>("expectedCreated");

        const QString twoHundred(200, QLatin1Char('n'));
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString()
                                << QJsonValue(QJsonValue::Undefined) << QDateTime();
        QTest::newRow("trimmed") << QJsonValue(QStringLiteral("  Team shots \n"))
                                 << QStringLiteral("Team shots")
                                 << QJsonValue(QStringLiteral("2026-03-01T10:15:00Z"))
                                 << QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC);
        QTest::newRow("cut to 200")
            << QJsonValue(QStringLiteral(" ") + twoHundred + "xyz") << twoHundred
            << QJsonValue(QStringLiteral("2026-03-01T12:15:00+02:00"))
            << QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC);
        QTest::newRow("no split surrogate")
            << QJsonValue(QString(199, QLatin1Char('n')) + QStringLiteral("😀"))
            << QString(199, QLatin1Char('n')) << QJsonValue(QStringLiteral("yesterday"))
            << QDateTime();
        QTest::newRow("not text") << QJsonValue(42) << QString() << QJsonValue(20260301)
                                  << QDateTime();
    }

    void labels()
    {
        QFETCH(QJsonValue, name);
        QFETCH(QString, expectedName);
        QFETCH(QJsonValue, created);
        QFETCH(QDateTime, expectedCreated);
        QJsonObject root = fileWith(validStorage, QJsonValue::Undefined);
        if (!name.isUndefined()) {
            root.insert(QStringLiteral("name"), name);
            root.insert(QStringLiteral("issuer"), name);
        }
        if (!created.isUndefined())
            root.insert(QStringLiteral("created"), created);
        const SetupFile file = parsedFile(root);
        QCOMPARE(file.name, expectedName);
        QCOMPARE(file.issuer, expectedName);
        QCOMPARE(file.created.isValid(), expectedCreated.isValid());
        if (expectedCreated.isValid())
            QCOMPARE(file.created.toUTC(), expectedCreated);
    }

    void trustCheck_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonValue>("api");
        QTest::addColumn<QStringList>("untrusted");
        const QJsonValue defaultApi(QJsonValue::Undefined);

        QTest::newRow("maker's domain")
            << QStringLiteral("https://ostrane.example") << defaultApi << QStringList();
        QTest::newRow("subdomain, capitals")
            << QStringLiteral("https://EU.Stowbox.Ostrane.Example:8443/x") << defaultApi
            << QStringList();
        QTest::newRow("foreign storage")
            << QStringLiteral("https://s3.elsewhere.test") << defaultApi
            << QStringList{QStringLiteral("s3.elsewhere.test")};
        QTest::newRow("look-alike suffix")
            << QStringLiteral("https://evilostrane.example") << defaultApi
            << QStringList{QStringLiteral("evilostrane.example")};
        QTest::newRow("maker's domain as prefix")
            << QStringLiteral("https://ostrane.example.attacker.test") << defaultApi
            << QStringList{QStringLiteral("ostrane.example.attacker.test")};
        QTest::newRow("both foreign, storage first")
            << QStringLiteral("https://store.test")
            << QJsonValue(QStringLiteral("https://api.test"))
            << QStringList{QStringLiteral("store.test"), QStringLiteral("api.test")};
        QTest::newRow("same foreign host once")
            << QStringLiteral("https://Both.test/s3")
            << QJsonValue(QStringLiteral("https://both.test/api"))
            << QStringList{QStringLiteral("both.test")};
        QTest::newRow("foreign short links only")
            << QStringLiteral("https://stowbox.ostrane.example")
            << QJsonValue(QStringLiteral("https://links.test/api"))
            << QStringList{QStringLiteral("links.test")};
    }

    void trustCheck()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonValue, api);
        QFETCH(QStringList, untrusted);
        QJsonObject storage = validStorage;
        storage.insert(QStringLiteral("endpoint"), endpoint);
        QJsonObject tetherly = validTetherly;
        if (!api.isUndefined())
            tetherly.insert(QStringLiteral("api"), api);
        QCOMPARE(parsedFile(fileWith(storage, tetherly)).untrustedHosts, untrusted);
    }

    void invalidSectionsAreNotTrustChecked()
    {
        QJsonObject storage = validStorage;
        storage.insert(QStringLiteral("endpoint"), QStringLiteral("https://store.test"));
        storage.insert(QStringLiteral("region"), 5);
        const SetupFile file = parsedFile(fileWith(storage, validTetherly));
        QCOMPARE(file.untrustedHosts, QStringList());
        QCOMPARE(file.problems.size(), 1);
    }

    void applyTo_data()
    {
        QTest::addColumn<QString>("currentBucket");
        QTest::addColumn<bool>("uploadBefore");
        QTest::addColumn<bool>("uploadAfter");
        QTest::newRow("first storage switches uploads on") << QString() << false << true;
        QTest::newRow("replacing storage keeps uploads off")
            << QStringLiteral("old-bucket") << false << false;
        QTest::newRow("replacing storage keeps uploads on")
            << QStringLiteral("old-bucket") << true << true;
    }

    void applyTo()
    {
        QFETCH(QString, currentBucket);
        QFETCH(bool, uploadBefore);
        QFETCH(bool, uploadAfter);

        QJsonObject storage = validStorage;
        storage.insert(QStringLiteral("addressing"), QStringLiteral("virtual-host"));
        storage.insert(QStringLiteral("permissions"), QJsonArray{QStringLiteral("upload")});
        storage.insert(QStringLiteral("manageUrl"), QStringLiteral("https://d.ostrane.example"));
        const SetupFile file = parsedFile(fileWith(storage, validTetherly));

        AppSettings settings;
        settings.storage.bucket = currentBucket;
        settings.storage.publicBaseUrl = QStringLiteral("https://old-cdn.test");
        settings.storage.pathTemplate = QStringLiteral("shots/%Y/");
        settings.uploadAfterCapture = uploadBefore;
        settings.tetherly.enabled = false;
        settings.tetherly.folderId = 42;
        settings.jpegQuality = 55;
        AppSettings expected = settings;
        QHash<QString, QString> secrets{{QStringLiteral("unrelated"), QStringLiteral("kept")}};

        file.applyTo(settings, secrets);

        expected.uploadAfterCapture = uploadAfter;
        expected.storage.endpoint = QStringLiteral("https://stowbox.ostrane.example");
        expected.storage.region = QStringLiteral("eu-central-1");
        expected.storage.bucket = QStringLiteral("team-shots");
        expected.storage.accessKeyId = QStringLiteral("AKIDEXAMPLE");
        expected.storage.addressing = QStringLiteral("virtual-host");
        expected.storage.publicBaseUrl = QString();
        expected.storage.canDelete = false;
        expected.storage.manageUrl = QStringLiteral("https://d.ostrane.example");
        expected.tetherly.enabled = true;
        expected.tetherly.apiBaseUrl = QStringLiteral("https://tetherly.ostrane.example/api");
        expected.tetherly.domain = QStringLiteral("go.ostrane.example");
        expected.tetherly.folderId = 0;
        expected.tetherly.manageUrl = QString();
        QVERIFY(settings == expected);

        const QHash<QString, QString> expectedSecrets{
            {QStringLiteral("unrelated"), QStringLiteral("kept")},
            {QStringLiteral("stowbox/secret-access-key"),
             QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")},
            {QStringLiteral("tetherly/api-key"), QStringLiteral("tly_0123456789")}};
        QCOMPARE(secrets, expectedSecrets);
    }

    void applyOnlyTheSectionsPresent()
    {
        const SetupFile file = parsedFile(fileWith(QJsonValue::Undefined, validTetherly));
        AppSettings settings;
        settings.storage.bucket = QString();
        const AppSettings before = settings;
        QHash<QString, QString> secrets;
        file.applyTo(settings, secrets);
        QVERIFY(settings.storage == before.storage);
        QCOMPARE(settings.uploadAfterCapture, before.uploadAfterCapture);
        QCOMPARE(secrets.keys(), QStringList{QStringLiteral("tetherly/api-key")});
    }

    void describeChanges_data()
    {
        QTest::addColumn<bool>("bucketSet");
        QTest::newRow("first storage") << false;
        QTest::newRow("replacing storage") << true;
    }

    void describeChanges()
    {
        QFETCH(bool, bucketSet);
        QJsonObject storage = validStorage;
        storage.insert(QStringLiteral("publicUrl"), QStringLiteral("https://cdn.test"));
        storage.insert(QStringLiteral("permissions"), QJsonArray{QStringLiteral("upload")});
        const SetupFile file = parsedFile(fileWith(storage, validTetherly));

        AppSettings settings;
        settings.storage.bucket = bucketSet ? QStringLiteral("old") : QString();
        settings.storage.region = QStringLiteral("eu-central-1");
        settings.storage.accessKeyId = QString();
        settings.storage.addressing = QStringLiteral("virtual-host");
        settings.uploadAfterCapture = false;
        settings.tetherly.enabled = false;
        settings.tetherly.domain = QString();
        settings.tetherly.folderId = 17;

        using Row = std::tuple<QString, QString, QString, QString, bool>;
        const QString stowbox = QStringLiteral("Stowbox");
        const QString tetherly = QStringLiteral("Tetherly");
        QList<Row> expected{
            {stowbox, "Bucket", bucketSet ? "old" : "Not set", "team-shots", false},
            {stowbox, "Endpoint", settings.storage.endpoint, "https://stowbox.ostrane.example",
             false},
            {stowbox, "Region", "eu-central-1", "eu-central-1", false},
            {stowbox, "Access key ID", "Not set", "AKIDEXAMPLE", false},
            {stowbox, "Secret access key", "", "", true},
            {stowbox, "Addresses", "Virtual-host (bucket.endpoint)", "Path (endpoint/bucket)",
             false},
            {stowbox, "Public address", "Not set", "https://cdn.test", false},
            {stowbox, "Deleting uploads", "Allowed", "Not allowed", false},
        };
        if (!bucketSet)
            expected.append({stowbox, "Upload after capture", "Off", "On", false});
        expected.append({
            {tetherly, "Short links", "Off", "On", false},
            {tetherly, "Domain", "Not set", "go.ostrane.example", false},
            {tetherly, "API key", "", "", true},
            {tetherly, "API address", "https://tetherly.ostrane.example/api",
             "https://tetherly.ostrane.example/api", false},
            {tetherly, "Group", "ID 17", "None", false},
        });

        QList<Row> actual;
        for (const SetupChange &change : capturo::describeChanges(file, settings))
            actual.append(
                {change.section, change.setting, change.current, change.after, change.secret});
        QCOMPARE(actual, expected);
    }

    void describeOnlyTheSectionsPresent()
    {
        const SetupFile file = parsedFile(fileWith(QJsonValue::Undefined, validTetherly));
        const QList<SetupChange> rows = capturo::describeChanges(file, AppSettings());
        QCOMPARE(rows.size(), 5);
        for (const SetupChange &row : rows)
            QCOMPARE(row.section, QStringLiteral("Tetherly"));
        QCOMPARE(rows.last().current, QStringLiteral("None"));
    }

    void addressingLabels_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("virtual-host")
            << QStringLiteral("virtual-host") << QStringLiteral("Virtual-host (bucket.endpoint)");
        QTest::newRow("path") << QStringLiteral("path") << QStringLiteral("Path (endpoint/bucket)");
        QTest::newRow("anything else")
            << QStringLiteral("Virtual-Host") << QStringLiteral("Path (endpoint/bucket)");
    }

    void addressingLabels()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QCOMPARE(addressingLabel(value), label);
    }
};

QTEST_GUILESS_MAIN(SetupFileTest)
#include "tst_SetupFile.moc"
