#pragma once
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

// Whether an OAuth endpoint may be used: https://, or http:// to this machine only
// (127.0.0.1, ::1 or localhost). Throws Failure naming it otherwise.
void RequireSafeOAuthUrl(const QUrl &url);

// The answer of a sign-in server to one form post.
struct OAuthReply
{
    QJsonObject json;  // the answer's object
    QString error;     // the server's error code, such as "invalid_grant"; empty when none
    QString failure;   // why the request failed; empty when it succeeded
    bool ok() const { return failure.isEmpty(); }
};

// Posts form (URL-encoded) to url and calls done once, always from the event loop and only
// while context lives. The request is cut off after limitMs in all. A URL that
// RequireSafeOAuthUrl refuses fails without a request.
void PostOAuthForm(QNetworkAccessManager &network, const QUrl &url, const QUrlQuery &form, int limitMs,
                   QObject *context, std::function<void(const OAuthReply &)> done);

// What a token endpoint grants.
struct TokenGrant
{
    QString accessToken;
    QString refreshToken;  // empty when the server keeps the old one
    qint64 expiresIn = 0;  // seconds; 0 when not given
};
// The grant of a successful reply; none without an access token.
std::optional<TokenGrant> ReadTokenGrant(const QJsonObject &json);

// The start of a token request's form: grant_type, client_id, and client_secret when the
// account has one.
QUrlQuery TokenForm(const QString &grantType, const QString &clientId, const QString &clientSecret);
