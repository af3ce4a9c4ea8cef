#pragma once
#include "mail/oauthsettings.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

// The Python token endpoint of these tests (fakeoauth.py), one process per server. Its
// settings and secrets go to it in a file, never on its command line.
class FakeOAuthServer
{
public:
    static constexpr const char *ClientId = "rumbla-client";
    static constexpr const char *ClientSecret = "client-Secret-41d7";
    static constexpr const char *RefreshToken = "refresh-Token-8e2a";
    static constexpr const char *AccessPrefix = "access-Token-c9f0";

    FakeOAuthServer();
    ~FakeOAuthServer();

    // Starts the server; false when it did not come up.
    bool start();
    // Changes keys of config.json (see fakeoauth.py) from the next request on.
    void configure(const QJsonObject &changes);
    QString url(const QString &path) const;

    QList<QJsonObject> requests(const QString &path) const;  // the form of each, with "time"

    // Limits short enough for a test.
    static OAuthSettings quickSettings();

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QJsonObject FConfig;
    quint16 FPort = 0;
};
