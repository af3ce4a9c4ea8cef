// The OAuth keys of an account section: read, written, scrambled and missing.
#include "common/failure.h"
#include "common/inifile.h"
#include "mail/oauthprovider.h"
#include "settingsfile/oauthkeys.h"
#include "settingsfile/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These values are distinctive so that the saved file text can be searched for them, proving they
// are not written in plain form.
const QString ClientSecret = QStringLiteral("client-Secret-7f3a");
const QString RefreshToken = QStringLiteral("1//refresh-Token-9c2e");

// Returns the whole file as UTF-8, or an empty string when it cannot be opened.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every OAuth field is set, so a round trip that dropped any key would show in the comparisons.
TAccount oauthAccount()
{
    TAccount a;
    a.Name = QStringLiteral("Office");
    a.Username = QStringLiteral("relay@example.com");
    a.Auth = true;
    a.AuthMethod = TAuthMethod::Browser;
    a.OAuthProvider = QStringLiteral("custom");
    a.OAuthClientId = QStringLiteral("client-id-1");
    a.OAuthClientSecret = ClientSecret;
    a.OAuthTenant = QStringLiteral("contoso.onmicrosoft.com");
    a.OAuthAuthUrl = QStringLiteral("https://id.example.com/auth");
    a.OAuthTokenUrl = QStringLiteral("https://id.example.com/token");
    a.OAuthDeviceUrl = QStringLiteral("https://id.example.com/device");
    a.OAuthScope = QStringLiteral("smtp offline_access");
    a.OAuthRefreshToken = RefreshToken;
    a.TokenCommand = QStringLiteral("pass show mail/token | head -1");
    return a;
}

// oauthAccount() under another name.
TAccount renamed(const QString &name)
{
    TAccount a = oauthAccount();
    a.Name = name;
    return a;
}

} // namespace

class OAuthSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void keysRoundTripScrambled();
    void fileWithoutKeysIsAPasswordAccount();
    void refreshTokenStoredAndCleared();
    void presets_data();
    void presets();
};

// A Browser account and a Command account with the same OAuth fields are saved. Neither secret may
// appear in the file, yet reading it back must restore both exactly.
void OAuthSettingsTest::keysRoundTripScrambled()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rumbla.ini"));
    TSettings written;
    TAccount command = renamed(QStringLiteral("Command"));
    command.AuthMethod = TAuthMethod::Command;
    written.Accounts = {oauthAccount(), command};
    SaveSettingsFile(path, written);

    const QString text = fileText(path);
    QVERIFY(!text.contains(ClientSecret));
    QVERIFY(!text.contains(RefreshToken));
    // A tail of the refresh token is also searched for, so storing part of it unscrambled fails
    // too.
    QVERIFY(!text.contains(QStringLiteral("Token-9c2e")));
    // The two non-password methods are stored as the integers 1 and 2.
    QVERIFY(text.contains(QStringLiteral("AuthMethod=1")));
    QVERIFY(text.contains(QStringLiteral("AuthMethod=2")));

    const TSettings read = ReadSettings(TMemIniFile(path));
    QCOMPARE(read.Accounts.size(), 2);
    // Accounts come back in the order they were written. The Command account keeps every OAuth
    // field as well, so these keys are saved whatever the method.
    for (int i = 0; i < 2; ++i) {
        const TAccount &a = read.Accounts[i];
        const TAccount &w = written.Accounts[i];
        QCOMPARE(int(a.AuthMethod), int(w.AuthMethod));
        QCOMPARE(a.OAuthProvider, w.OAuthProvider);
        QCOMPARE(a.OAuthClientId, w.OAuthClientId);
        QCOMPARE(a.OAuthClientSecret, ClientSecret);
        QCOMPARE(a.OAuthTenant, w.OAuthTenant);
        QCOMPARE(a.OAuthAuthUrl, w.OAuthAuthUrl);
        QCOMPARE(a.OAuthTokenUrl, w.OAuthTokenUrl);
        QCOMPARE(a.OAuthDeviceUrl, w.OAuthDeviceUrl);
        QCOMPARE(a.OAuthScope, w.OAuthScope);
        QCOMPARE(a.OAuthRefreshToken, RefreshToken);
        QCOMPARE(a.TokenCommand, w.TokenCommand);
    }
}

// A file of the older program, and an account turned back to a password without OAuth
// settings: no OAuth key, the section as it was.
void OAuthSettingsTest::fileWithoutKeysIsAPasswordAccount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rumbla.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A hand-written section with CRLF line ends, no OAuth keys and an AuthMethod of 7.
    file.write("[SendMail]\r\nAccountCount=1\r\n\r\n[Account000]\r\nName=Old\r\nAuth=1\r\nUsername=u\r\n"
               "AuthMethod=7\r\n");
    file.close();

    TSettings read = ReadSettings(TMemIniFile(path));
    QCOMPARE(read.Accounts.size(), 1);
    // The unknown method value 7 reads back as Password, and the refresh token is empty.
    QCOMPARE(int(read.Accounts[0].AuthMethod), int(TAuthMethod::Password));
    QVERIFY(read.Accounts[0].OAuthRefreshToken.isEmpty());

    // Saving that Password account with empty OAuth fields writes no AuthMethod, OAuth or
    // TokenCommand key, so the section keeps its old shape.
    SaveSettingsFile(path, read);
    const QString text = fileText(path);
    QVERIFY(!text.contains(QStringLiteral("AuthMethod")));
    QVERIFY(!text.contains(QStringLiteral("OAuth")));
    QVERIFY(!text.contains(QStringLiteral("TokenCommand")));
}

void OAuthSettingsTest::refreshTokenStoredAndCleared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rumbla.ini"));
    TSettings written;
    // "Other" holds the same fields as "Office" apart from the name. Only the "Office" section
    // must change, so StoreRefreshToken picks the section by account name.
    written.Accounts = {renamed(QStringLiteral("Other")), oauthAccount()};
    SaveSettingsFile(path, written);

    const QString rotated = QStringLiteral("rotated-Refresh-5b1d");
    // The stored token is scrambled just like the one SaveSettingsFile writes.
    StoreRefreshToken(path, oauthAccount(), rotated);
    QVERIFY(!fileText(path).contains(rotated));
    TSettings read = ReadSettings(TMemIniFile(path));
    QCOMPARE(read.Accounts[1].OAuthRefreshToken, rotated);
    QCOMPARE(read.Accounts[0].OAuthRefreshToken, RefreshToken);

    // An empty token clears only the refresh token; the other keys of the section, such as the
    // client ID, stay.
    StoreRefreshToken(path, oauthAccount(), QString());
    read = ReadSettings(TMemIniFile(path));
    QVERIFY(read.Accounts[1].OAuthRefreshToken.isEmpty());
    QCOMPARE(read.Accounts[1].OAuthClientId, oauthAccount().OAuthClientId);

    // An account with no matching section, or a file that does not exist, raises Failure, and the
    // missing file is not created.
    QVERIFY_THROWS_EXCEPTION(Failure, StoreRefreshToken(path, renamed(QStringLiteral("Deleted")), rotated));
    QVERIFY_THROWS_EXCEPTION(Failure, StoreRefreshToken(dir.filePath(QStringLiteral("none.ini")), oauthAccount(), rotated));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.ini"))));
}

// Each row gives a provider and tenant, and the token URL, device URL, scope and server that
// ApplyOAuthPreset should produce. Before the call, the account has oauthAccount's custom URLs,
// smtp.example.com and port 2525.
void OAuthSettingsTest::presets_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("tokenUrl");
    QTest::addColumn<QString>("deviceUrl");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("server");
    const QString ms = QStringLiteral("https://login.microsoftonline.com/");
    // Without a tenant, the Microsoft URLs use "common". With a tenant, its name takes that place
    // in the path.
    QTest::newRow("microsoft common") << "microsoft" << "" << ms + "common/oauth2/v2.0/token"
                                      << ms + "common/oauth2/v2.0/devicecode"
                                      << "https://outlook.office.com/SMTP.Send offline_access" << "smtp.office365.com";
    QTest::newRow("microsoft tenant") << "microsoft" << "contoso.onmicrosoft.com"
                                      << ms + "contoso.onmicrosoft.com/oauth2/v2.0/token"
                                      << ms + "contoso.onmicrosoft.com/oauth2/v2.0/devicecode"
                                      << "https://outlook.office.com/SMTP.Send offline_access" << "smtp.office365.com";
    // Google gets an empty device URL.
    QTest::newRow("google") << "google" << "" << "https://oauth2.googleapis.com/token" << ""
                            << "https://mail.google.com/" << "smtp.gmail.com";
    // "custom" keeps the account's own URLs, scope and server.
    QTest::newRow("custom") << "custom" << "" << "https://id.example.com/token" << "https://id.example.com/device"
                            << "smtp offline_access" << "smtp.example.com";
}

void OAuthSettingsTest::presets()
{
    QFETCH(QString, provider);
    QFETCH(QString, tenant);
    QFETCH(QString, tokenUrl);
    QFETCH(QString, deviceUrl);
    QFETCH(QString, scope);
    QFETCH(QString, server);
    TAccount a = oauthAccount();
    a.OAuthProvider = provider;
    a.OAuthTenant = tenant;
    a.Server = QStringLiteral("smtp.example.com");
    a.Port = 2525;
    ApplyOAuthPreset(a);
    // ApplyOAuthPreset changes the account itself, and AccountEndpoints reads the endpoints back
    // from it.
    const OAuthEndpoints e = AccountEndpoints(a);
    QCOMPARE(e.tokenUrl, tokenUrl);
    QCOMPARE(e.deviceUrl, deviceUrl);
    QCOMPARE(e.scope, scope);
    QCOMPARE(a.OAuthTokenUrl, tokenUrl);
    QCOMPARE(a.Server, server);
    const bool custom = provider == QLatin1String("custom");
    // Any known provider sets port 587 and turns on SSL, turns off implicit TLS and requires
    // authentication. "custom" leaves the port at 2525.
    QCOMPARE(a.Port, custom ? 2525 : 587);
    if (!custom)
        QVERIFY(a.SSL && !a.UseImplicitTLS && a.Auth);
}

QTEST_GUILESS_MAIN(OAuthSettingsTest)
#include "tst_oauthsettings.moc"
