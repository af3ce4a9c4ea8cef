#pragma once
#include "feed/telegram.h"

#include <QDateTime>
#include <QString>

// The user's place, against which distance, intensity and time left are worked out.
struct FeedPlace
{
    double Latitude = 0;
    double Longitude = 0;
};

// The 19-item report line of a telegram read at `received`.
QString ReportLine(const Telegram &telegram, const FeedPlace &place, const QDateTime &received);
