/*
 * Builds and reads the SASL exchanges of an OAuth SMTP login. It picks a mechanism from the
 * announced list, names it, encodes the initial response that carries the token, and reads the
 * status out of an error challenge. Both mechanisms end their response with the same "auth=Bearer
 * <token>" field followed by two 0x01 bytes.
 */
#include "oauthsasl.h"

#include <QJsonDocument>
#include <QJsonObject>

OAuthMechanism ChooseOAuthMechanism(const QStringList &announced)
{
    // OAUTHBEARER is checked first, so a server announcing both mechanisms gets it.
    if (announced.contains(QLatin1String("OAUTHBEARER"), Qt::CaseInsensitive))
        return OAuthMechanism::OAuthBearer;
    if (announced.contains(QLatin1String("XOAUTH2"), Qt::CaseInsensitive))
        return OAuthMechanism::XOAuth2;
    return OAuthMechanism::None;
}

QByteArray OAuthMechanismName(OAuthMechanism mechanism)
{
    switch (mechanism) {
    case OAuthMechanism::XOAuth2:
        return "XOAUTH2";
    case OAuthMechanism::OAuthBearer:
        return "OAUTHBEARER";
    case OAuthMechanism::None:
        break;
    }
    return {};
}

QByteArray OAuthInitialResponse(OAuthMechanism mechanism, const QString &user, const QString &host, int port,
                                const QString &token)
{
    const QByteArray bearer = "auth=Bearer " + token.toUtf8() + "\x01\x01";
    if (mechanism == OAuthMechanism::XOAuth2)
        return ("user=" + user.toUtf8() + '\x01' + bearer).toBase64();
    // RFC 5801: "," and "=" in the authorization identity are escaped.
    QByteArray authzid = user.toUtf8();
    // "=" is escaped before ",", so the "=" of =2C is not escaped again: "a,b" becomes a=2Cb.
    authzid.replace('=', "=3D").replace(',', "=2C");
    return ("n,a=" + authzid + ",\x01host=" + host.toUtf8() + "\x01port=" + QByteArray::number(port) + '\x01'
            + bearer)
        .toBase64();
}

QByteArray OAuthErrorChallengeAnswer(OAuthMechanism mechanism)
{
    return mechanism == OAuthMechanism::OAuthBearer ? QByteArray("AQ==") : QByteArray();
}

QString OAuthChallengeStatus(const QByteArray &challenge)
{
    // A challenge that is not valid Base64 yields an empty status.
    const auto decoded = QByteArray::fromBase64Encoding(challenge.trimmed());
    if (!decoded)
        return {};
    const QJsonValue status = QJsonDocument::fromJson(*decoded).object().value(QLatin1String("status"));
    // A numeric status such as 401 becomes "401"; a string status such as invalid_token comes back
    // unchanged.
    return status.isDouble() ? QString::number(status.toInt()) : status.toString();
}
