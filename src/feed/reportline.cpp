/*
 * Builds the comma-separated report line of a telegram. ReportLine fills identity, times and
 * accuracy for every report, and FillEarthquake adds the earthquake items unless the telegram
 * cancels. Position and magnitude are parsed from the telegram's texts. From them come the
 * distance to the user's place, the estimated intensity and a status item.
 */
#include "feed/reportline.h"
#include "feed/coordinate.h"
#include "feed/localstamp.h"

#include "common/calcshindo.h"
#include "common/eqinfo.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

QString ToolType(const Telegram &t)
{
    // Drill status wins over cancel: a drill cancel gives "1", not "3".
    if (t.Status == QStringLiteral("訓練"))
        return QStringLiteral("1");
    if (t.Status == QStringLiteral("試験"))
        return QStringLiteral("2");
    return t.isCancel() ? QStringLiteral("3") : QStringLiteral("0");
}

QString IntensityClass(const QString &from)
{
    static const QHash<QString, QString> classes = {
        {QStringLiteral("0"), QStringLiteral("0")},   {QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("2"), QStringLiteral("2")},   {QStringLiteral("3"), QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("4")},   {QStringLiteral("5-"), QStringLiteral("5弱")},
        {QStringLiteral("5+"), QStringLiteral("5強")}, {QStringLiteral("6-"), QStringLiteral("6弱")},
        {QStringLiteral("6+"), QStringLiteral("6強")}, {QStringLiteral("7"), QStringLiteral("7")},
    };
    // Codes outside the table, including an empty ForecastFrom, give an empty item.
    return classes.value(from);
}

QString Accuracy(const Telegram &t)
{
    // Cancel and warning are decided before the rank. A rank that is no number, or lies outside 1
    // to 8, gives an empty item.
    if (t.isCancel())
        return QStringLiteral("3");
    if (t.isWarning())
        return QStringLiteral("2");
    bool ok = false;
    const int rank = t.EpicenterRank.toInt(&ok);
    if (!ok)
        return QString();
    if (rank == 1)
        return QStringLiteral("4");
    if (rank == 2 || rank == 3)
        return QStringLiteral("1");
    if (rank >= 4 && rank <= 8)
        return QStringLiteral("0");
    return QString();
}

// The magnitude as written, when it is a number.
std::optional<float> Magnitude(const QString &text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Items 6 to 15 and 18, the part a cancel leaves empty (with 17).
void FillEarthquake(const Telegram &t, const FeedPlace &place, QStringList &items)
{
    // Falls back to the arrival time when there is no origin time; a time that does not parse
    // gives an empty stamp.
    items[6] = LocalStamp(t.OriginTime.isEmpty() ? t.ArrivalTime : t.OriginTime);
    items[7] = t.HypocenterName;
    items[8] = t.HypocenterCode;
    items[13] = IntensityClass(t.ForecastFrom);
    items[17] = t.WarningAreas.join(QString());

    // An assumed hypocentre carries placeholders, not values.
    std::optional<HypocenterPosition> position;
    std::optional<float> magnitude;
    if (!t.isAssumed()) {
        position = ParseCoordinate(t.Coordinate);
        magnitude = Magnitude(t.Magnitude);
    }
    const bool located = position.has_value();
    const bool deep = located && position->DepthKm.has_value();
    const bool sized = magnitude.has_value();
    const int depth = deep ? *position->DepthKm : 0;
    // Great-circle distance rounded to whole km; it is only used when the hypocentre is located.
    const int distance =
        located ? int(std::lround(GreatCircleKm(position->Latitude, position->Longitude, place.Latitude, place.Longitude))) : 0;

    if (located) {
        items[9] = position->Text;
        // "%4.1f" pads to four characters: a distance of 130 km gives "20.0" and "34.2".
        items[14] = QString::asprintf("%4.1f", distance / 6.5);
        items[15] = QString::asprintf("%4.1f", distance / 3.8);
    }
    if (sized)
        items[10] = t.Magnitude;
    if (deep)
        items[11] = QString::number(depth);
    if (located && deep && sized) {
        const float shindo = CalcShindo(depth, distance, *magnitude);
        // Computed only when position, depth and magnitude are all known; a negative estimate is
        // written as "0.0".
        items[12] = QString::asprintf("%1.1f", shindo < 0 ? 0.0 : double(shindo));
    }
    // The distance test comes first, so a far hypocentre reads 震央距離異常 even when depth or magnitude
    // is missing. A depth of 200 km gives 震源データが計算範囲外, although item 12 is still filled.
    if (located && distance > 2000)
        items[18] = QStringLiteral("震央距離異常");
    else if (!located || !deep || !sized || depth > 150)
        items[18] = QStringLiteral("震源データが計算範囲外");
    else
        items[18] = QStringLiteral("OK");
}

} // namespace

QString ReportLine(const Telegram &t, const FeedPlace &place, const QDateTime &received)
{
    // Every item starts empty, so the items a cancel skips stay empty between the commas.
    QStringList items(EqItemCount);
    items[0] = ToolType(t);
    items[1] = t.EventID;
    items[2] = t.Serial;
    items[3] = t.isFinal() ? QStringLiteral("1") : QStringLiteral("0");
    items[4] = LocalStamp(t.ReportDateTime);
    items[5] = LocalStamp(received);
    items[16] = Accuracy(t);
    if (!t.isCancel())
        FillEarthquake(t, place, items);
    return items.join(QLatin1Char(','));
}
