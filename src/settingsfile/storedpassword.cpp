/*
 * Converts passwords between plain text and the scrambled stored form via ANSI bytes; empty input
 * gives empty output both ways.
 */
#include "storedpassword.h"
#include "common/ansi.h"
#include "common/scramble.h"

QString StoredPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    return FromAnsi(Encrypt(ToAnsi(password)));
}

QString PasswordFromStored(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    return FromAnsi(Decrypt(ToAnsi(stored)));
}
