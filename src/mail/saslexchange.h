#pragma once
#include "common/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The mechanisms to try for an account, in order, of those the server announces: PLAIN
// first where the account allows it, then the flagged ones of LOGIN, CRAM-MD5 (all for
// AuthAuto). With no mechanism flag, LOGIN, after PLAIN when the server announces both.
QStringList authAttempts(const TAccount &account, const QStringList &announced);

// The client's side of one AUTH exchange (LOGIN, PLAIN or CRAM-MD5).
class SaslExchange
{
public:
    SaslExchange(const QString &mechanism, const QString &user, const QString &password);

    QByteArray command() const;                          // the AUTH line, without CR LF
    QByteArray answer(const QByteArray &challenge);      // to a 334 challenge (Base64 text)

private:
    QString m_mechanism;
    QByteArray m_user;
    QByteArray m_password;
    int m_step = 0;
};
