#pragma once
#include "fakeoauthserver.h"
#include "logcapture.h"
#include "common/inifile.h"
#include "common/records.h"
#include "mail/oauthtokens.h"
#include "settingsfile/oauthkeys.h"
#include "settingsfile/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <optional>

// The answer to one token request, once it has come.
inline AccessToken TokenFrom(OAuthTokenSource &source)
{
    std::optional<AccessToken> answer;
    source.requestToken([&](const AccessToken &a) { answer = a; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
        return {QString(), {QStringLiteral("no answer"), MailFailure::Kind::Transient, MailFailure::Stage::Other}};
    return *answer;
}

// A settings file with one custom OAuth account that signs in at the fake token endpoint,
// and the logs of the test in a folder of their own.
struct OAuthFixture
{
    LogCapture log;
    FakeOAuthServer server;
    TAccount account;
    QString iniPath = log.dir.filePath(QStringLiteral("Rumbla.ini"));

    OAuthFixture()
    {
        account.Name = QStringLiteral("Office");
        account.Username = QStringLiteral("relay@example.com");
        account.Auth = true;
        account.AuthMethod = TAuthMethod::Browser;
        account.OAuthProvider = QStringLiteral("custom");
        account.OAuthClientId = QString::fromLatin1(FakeOAuthServer::ClientId);
        account.OAuthClientSecret = QString::fromLatin1(FakeOAuthServer::ClientSecret);
        account.OAuthRefreshToken = QString::fromLatin1(FakeOAuthServer::RefreshToken);
        account.OAuthScope = QStringLiteral("smtp offline_access");
    }

    // Starts the endpoint and writes the settings file; false when the endpoint is not up.
    bool start()
    {
        if (!server.start())
            return false;
        account.OAuthAuthUrl = server.url(QStringLiteral("/authorize"));
        account.OAuthTokenUrl = server.url(QStringLiteral("/token"));
        account.OAuthDeviceUrl = server.url(QStringLiteral("/device"));
        save();
        return true;
    }

    // Writes the settings file with the account as it is now.
    void save() const
    {
        TSettings settings;
        settings.Accounts = {account};
        SaveSettingsFile(iniPath, settings);
    }

    RefreshTokenStore store() const
    {
        return [path = iniPath, account = account](const QString &token) { StoreRefreshToken(path, account, token); };
    }

    TAccount accountInFile() const
    {
        const TSettings settings = ReadSettings(TMemIniFile(iniPath));
        return settings.Accounts.value(0);
    }

    QString iniText() const
    {
        QFile file(iniPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The logs the test wrote, as one text: in the log folder in use, which a later capture may have moved.
    QString logsText() const
    {
        QString text;
        const QDir logs(ExeDir);
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // No secret of the test's in a log file nor on the log page.
    bool secretsKept(const QStringList &secrets) const
    {
        const QString text = logsText() + log.pageLines.join(QLatin1Char('\n'));
        for (const QString &secret : secrets) {
            if (text.contains(secret))
                return false;
        }
        return true;
    }
};
