#pragma once
#include <QDateTime>
#include <QString>

// A moment as the report line writes it: local time, "yyyymmddhhnnss".
QString LocalStamp(const QDateTime &moment);

// A telegram time with its offset ("2024-01-01T16:10:22+09:00") in local time as
// "yyyymmddhhnnss"; empty when the text is no such time.
QString LocalStamp(const QString &telegramTime);
