#pragma once
#include "common/mailoutcome.h"
#include "common/records.h"
#include "mail/oauthsettings.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

struct OAuthReply;

// An access token for one AUTH, or why there is none.
struct AccessToken
{
    QString token;
    MailFailure failure;  // when token is empty
};

// Keeps a refresh token where the program keeps the account (the settings file and its
// settings in memory); an empty token: signed out. It may throw Failure.
using RefreshTokenStore = std::function<void(const QString &refreshToken)>;

// Gives the access tokens of one account with AuthMethod Browser or Command, widget-free.
// Browser: an access token is kept in memory only, until 60 s before it expires, and got
// again with the refresh token; a new refresh token from the server replaces the old one at
// once, through store. A refresh token the server refuses (invalid_grant) signs the account
// out: it is cleared, one error line asks to sign in again, and every later request fails
// permanently until a new sign-in. Other failures are transient, as a connection's are.
// Command: the token command runs before each AUTH; its token is used once, never kept.
class OAuthTokenSource : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const AccessToken &)>;

    OAuthTokenSource(const TAccount &account, const QString &settingsPath, const OAuthSettings &settings,
                     RefreshTokenStore store, QObject *parent = nullptr);

    // Calls done once, always from the event loop, with a token for one AUTH.
    void requestToken(Done done);
    // Drops the access token in memory: the server refused it, the next request gets a new one.
    void forgetAccessToken();
    // The refresh token now; empty when signed out.
    QString refreshToken() const { return FRefreshToken; }

private:
    void refresh();
    void refreshed(const OAuthReply &reply);
    void runCommand(Done done);
    void storeRefreshToken(const QString &token);
    void answerAll(const AccessToken &answer);
    void answerAllLater(const AccessToken &answer);  // from the event loop, as a reply comes

    TAccount FAccount;
    QString FSettingsPath;
    OAuthSettings FSettings;
    RefreshTokenStore FStore;
    QNetworkAccessManager FNetwork;
    QString FRefreshToken;
    QString FAccessToken;
    QDeadlineTimer FAccessValid;
    std::vector<Done> FWaiting;  // while a refresh is on its way
};
