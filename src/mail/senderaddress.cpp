/*
 * Checks a sender address against one anchored pattern, which is compiled once and shared by every
 * call.
 */
#include "senderaddress.h"

#include <QRegularExpression>

bool IsValidSenderAddress(const QString &address)
{
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s<>\\x{0}]+@[^@\\s<>\\x{0}]+")));
    return valid.match(address).hasMatch();
}
