#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

// The README's sample report (third and final, origin 2014-01-12 21:45:22, S wave 124.5 s,
// warning areas 210 211 220) with some items replaced.
using ItemOverrides = QMap<int, QString>;

inline QString ReportLine(const ItemOverrides &overrides = {})
{
    QStringList items = QStringLiteral("2,20140112214522,3,1,20140112214545,20140112214552,"
                                       "20140112214522,三陸沖,288,39.26N 146.42E,7.2,30,1.2,5弱,"
                                       "62.8,124.5,1,210211220,OK")
                            .split(QLatin1Char(','));
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        items[it.key()] = it.value();
    return items.join(QLatin1Char(','));
}
