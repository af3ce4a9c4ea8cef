/*
 * Helpers that turn the JSON services' numbers, area names and identities into the text forms of
 * Telegram fields, so that their reports go through the same line-building as XML telegrams.
 */
#include "feed/jsonreport.h"

#include "common/areacode.h"

#include <cmath>

namespace {

QString Signed(double value)
{
    return (value < 0 ? QLatin1Char('-') : QLatin1Char('+')) + QString::number(std::fabs(value), 'f', 1);
}

} // namespace

QString JsonCoordinate(std::optional<double> latitude, std::optional<double> longitude, std::optional<double> depthKm)
{
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
        return QString();
    QString coordinate = Signed(*latitude) + Signed(*longitude);
    // Only a depth from 0 up to below 1e6 km is added; it is truncated to whole km and written
    // times 1000, so 70.9 gives "-70000".
    if (depthKm && *depthKm >= 0 && *depthKm < 1e6)
        coordinate += QLatin1Char('-') + QString::number(qint64(*depthKm) * 1000);
    return coordinate + QLatin1Char('/');
}

QString JsonMagnitude(std::optional<double> magnitude)
{
    // The negated comparison also turns away NaN, since NaN >= 0 is false.
    if (!magnitude || !(*magnitude >= 0) || *magnitude > 100)
        return QString();
    return QString::number(*magnitude, 'f', 1);
}

QStringList AreaCodesOfNames(const QStringList &names, QStringList *notes)
{
    QStringList codes;
    for (const QString &name : names) {
        const QString code = AreaCodeForName(name);
        if (code.isEmpty())
            notes->append(QStringLiteral("area \"%1\" is not in the area-code table: left out").arg(name));
        else
            codes.append(code);
    }
    return codes;
}

QString MissingIdentity(const Telegram &telegram)
{
    if (telegram.EventID.isEmpty())
        return QStringLiteral("no EventID");
    if (telegram.Serial.isEmpty())
        return QStringLiteral("no Serial");
    return QString();
}
