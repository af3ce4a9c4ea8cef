#include "saslexchange.h"

#include <QMessageAuthenticationCode>

namespace {

const QString Login = QStringLiteral("LOGIN");
const QString Plain = QStringLiteral("PLAIN");
const QString CramMd5 = QStringLiteral("CRAM-MD5");

// Sent when the server asks for more than the mechanism has to say.
const QByteArray Cancel = "*";

} // namespace

QStringList authAttempts(const TAccount &account, const QStringList &announced)
{
    if (!account.Auth)
        return {};
    const bool noFlag = !account.AuthAuto && !account.AuthLogin && !account.AuthPlain && !account.AuthCRAM_MD5;
    QStringList wanted;
    if (account.AuthAuto || account.AuthLogin || noFlag)
        wanted << Login;
    if (account.AuthAuto || account.AuthPlain)
        wanted << Plain;
    if (account.AuthAuto || account.AuthCRAM_MD5)
        wanted << CramMd5;
    // PLAIN with its initial response logs in in one round trip and sends what LOGIN
    // sends: it goes first, with no flag where the server takes LOGIN too.
    if (wanted.contains(Plain) || (noFlag && announced.contains(Login))) {
        wanted.removeAll(Plain);
        wanted.prepend(Plain);
    }
    QStringList attempts;
    for (const QString &mechanism : wanted) {
        if (announced.contains(mechanism))
            attempts << mechanism;
    }
    return attempts;
}

SaslExchange::SaslExchange(const QString &mechanism, const QString &user, const QString &password)
    : m_mechanism(mechanism), m_user(user.toUtf8()), m_password(password.toUtf8())
{
}

QByteArray SaslExchange::command() const
{
    const QByteArray command = "AUTH " + m_mechanism.toLatin1();
    if (m_mechanism == Plain)
        return command + ' ' + (QByteArray(1, '\0') + m_user + '\0' + m_password).toBase64();
    return command;
}

QByteArray SaslExchange::answer(const QByteArray &challenge)
{
    const int step = m_step++;
    if (m_mechanism == Login && step == 0)
        return m_user.toBase64();
    if (m_mechanism == Login && step == 1)
        return m_password.toBase64();
    if (m_mechanism == CramMd5 && step == 0) {
        const QByteArray digest = QMessageAuthenticationCode::hash(
            QByteArray::fromBase64(challenge), m_password, QCryptographicHash::Md5);
        return (m_user + ' ' + digest.toHex()).toBase64();
    }
    return Cancel;
}
