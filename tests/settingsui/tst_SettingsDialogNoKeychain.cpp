// The settings dialog when the keychain cannot be read: no session bus, so every read fails.
#include "settingsui/SettingsDialog.h"

#include "setup/SecretStore.h"

using namespace capturo;
using Secrets = QHash<QString, QString>;

class SettingsDialogNoKeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedReadLeavesTheFieldUsable();
};

void SettingsDialogNoKeychainTest::failedReadLeavesTheFieldUsable()
{
    SecretStore store(QStringLiteral("CapturoSettingsDialogNoKeychainTest"));
    QNetworkAccessManager network;
    SettingsDialog dialog(AppSettings(), &store, {}, &network);
    auto *warning = dialog.findChild<QLabel *>(QStringLiteral("keychainWarning"));
    QVERIFY(warning);
    QVERIFY(warning->isHidden());

    // D-Bus' own reply time-out (25 s) bounds every keychain call.
    for (const char *key : {SecretStore::storageSecretKey, SecretStore::shortLinkApiKey}) {
        auto *field = dialog.findChild<QLineEdit *>(QString::fromLatin1(key));
        QVERIFY(field);
        QTRY_VERIFY_WITH_TIMEOUT(field->isEnabled(), 40000);
        QCOMPARE(field->placeholderText(), QStringLiteral("Not set"));
        QCOMPARE(field->text(), QString());
    }
    QVERIFY(!warning->isHidden());
    QVERIFY2(warning->text().startsWith(QStringLiteral("The system keychain could not be read: ")),
             qPrintable(warning->text()));
    QVERIFY(warning->text().endsWith(QStringLiteral(". Keys you enter may not be saved.")));

    // A key typed now is what gets saved.
    auto *field = dialog.findChild<QLineEdit *>(QString::fromLatin1(SecretStore::shortLinkApiKey));
    QTest::keyClicks(field, QStringLiteral("typed-key"));
    QSignalSpy saved(&dialog, &SettingsDialog::saved);
    dialog.accept();
    QCOMPARE(saved.count(), 1);
    const QHash<QString, QString> expected{
        {QString::fromLatin1(SecretStore::shortLinkApiKey), QStringLiteral("typed-key")}};
    QCOMPARE(saved.at(0).at(1).value<Secrets>(), expected);
}

QTEST_MAIN(SettingsDialogNoKeychainTest)
#include "tst_SettingsDialogNoKeychain.moc"
