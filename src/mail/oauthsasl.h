#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The SASL side of an OAuth login: XOAUTH2 and OAUTHBEARER (RFC 7628).
enum class OAuthMechanism { None, XOAuth2, OAuthBearer };

// OAUTHBEARER when the server announces it, else XOAUTH2, else None: the mail then fails
// with NoOAuthLoginText. announced: the AUTH line's mechanisms, in any letter case.
OAuthMechanism ChooseOAuthMechanism(const QStringList &announced);
inline const QString NoOAuthLoginText = QStringLiteral("The server offers no OAuth login");

// "XOAUTH2" or "OAUTHBEARER"; empty for None.
QByteArray OAuthMechanismName(OAuthMechanism mechanism);

// The Base64 initial response that carries the token.
QByteArray OAuthInitialResponse(OAuthMechanism mechanism, const QString &user, const QString &host, int port,
                                const QString &token);

// The line that answers a 334 error challenge, after which the server sends its final
// refusal: empty for XOAUTH2, "AQ==" (one 0x01) for OAUTHBEARER.
QByteArray OAuthErrorChallengeAnswer(OAuthMechanism mechanism);

// The "status" of an error challenge (Base64 of a JSON object), such as "401" or
// "invalid_token"; empty when the challenge holds none.
QString OAuthChallengeStatus(const QByteArray &challenge);
