#include "feedplace.h"

#include <QRegularExpression>

bool ValidDegrees(const QString &text, int limit)
{
    if (text.isEmpty())
        return true;
    // No exponent, no comma, no blanks: toDouble alone would take "1e1" and " 35".
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch())
        return false;
    return qAbs(text.toDouble()) <= limit;
}
