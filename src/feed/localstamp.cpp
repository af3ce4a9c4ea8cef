/*
 * Renders moments as local-time "yyyyMMddHHmmss" stamps; the text overload first parses ISO 8601
 * with optional milliseconds.
 */
#include "feed/localstamp.h"

QString LocalStamp(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString LocalStamp(const QString &telegramTime)
{
    const QDateTime moment = QDateTime::fromString(telegramTime, Qt::ISODateWithMs);
    return moment.isValid() ? LocalStamp(moment) : QString();
}
