#include "saslexchange.h"

#include <QMessageAuthenticationCode>

namespace {

const QString Login = QStringLiteral("LOGIN");
const QString Plain = QStringLiteral("PLAIN");
const QString CramMd5 = QStringLiteral("CRAM-MD5");

// Sent when the server asks for more than the mechanism has to say.
const QByteArray Cancel = "*";

} // namespace

QStringList AuthAttempts(const TAccount &account, const QStringList &announced)
{
    if (!account.Auth)
        return {};
    QStringList wanted;
    if (!account.AuthAuto && !account.AuthLogin && !account.AuthPlain && !account.AuthCRAM_MD5) {
        wanted << Login;
    } else {
        if (account.AuthAuto || account.AuthLogin)
            wanted << Login;
        if (account.AuthAuto || account.AuthPlain)
            wanted << Plain;
        if (account.AuthAuto || account.AuthCRAM_MD5)
            wanted << CramMd5;
    }
    QStringList attempts;
    for (const QString &mechanism : wanted) {
        if (announced.contains(mechanism))
            attempts << mechanism;
    }
    return attempts;
}

SaslExchange::SaslExchange(const QString &mechanism, const QString &user, const QString &password)
    : FMechanism(mechanism), FUser(user.toUtf8()), FPassword(password.toUtf8())
{
}

QByteArray SaslExchange::command() const
{
    const QByteArray command = "AUTH " + FMechanism.toLatin1();
    if (FMechanism == Plain)
        return command + ' ' + (QByteArray(1, '\0') + FUser + '\0' + FPassword).toBase64();
    return command;
}

QByteArray SaslExchange::answer(const QByteArray &challenge)
{
    const int step = FStep++;
    if (FMechanism == Login && step == 0)
        return FUser.toBase64();
    if (FMechanism == Login && step == 1)
        return FPassword.toBase64();
    if (FMechanism == CramMd5 && step == 0) {
        const QByteArray digest = QMessageAuthenticationCode::hash(
            QByteArray::fromBase64(challenge), FPassword, QCryptographicHash::Md5);
        return (FUser + ' ' + digest.toHex()).toBase64();
    }
    return Cancel;
}
