/*
 * Parses one P2P地震情報 JSON message into a Telegram shaped like an XML early warning. ReadP2PQuake
 * checks the code, fills the identity and issue fields and marks cancels; otherwise ReadEarthquake
 * adds hypocentre, magnitude, intensity and areas. Numbers go through JsonCoordinate and
 * JsonMagnitude so that they read like telegram text.
 */
#include "feed/p2preader.h"
#include "feed/jsonfields.h"
#include "feed/jsonreport.h"

#include <QHash>

namespace {

// The largest lower bound of the areas' intensities in the telegrams' form ("5-");
// -1 (unknown) and values off the scale give nothing.
QString IntensityCode(const QList<double> &scales)
{
    static const QHash<int, QString> codes = {
        {0, QStringLiteral("0")},   {10, QStringLiteral("1")},  {20, QStringLiteral("2")},
        {30, QStringLiteral("3")},  {40, QStringLiteral("4")},  {45, QStringLiteral("5-")},
        {50, QStringLiteral("5+")}, {55, QStringLiteral("6-")}, {60, QStringLiteral("6+")},
        {70, QStringLiteral("7")},
    };
    // Starting at -1 makes an empty area list, or one with only unknown areas, end on -1, which
    // the table lacks. Scales {30, 45} give 45 and so "5-", while 45.5 fails the whole-number
    // test.
    double largest = -1;
    for (double scale : scales)
        largest = std::max(largest, scale);
    return largest == int(largest) ? codes.value(int(largest)) : QString();
}

void ReadEarthquake(const JsonFields &f, Telegram *t, QStringList *notes)
{
    const JsonFields quake = f.object("earthquake");
    t->OriginTime = quake.japanTime("originTime", JsonFields::Optional);
    t->ArrivalTime = quake.japanTime("arrivalTime", JsonFields::Optional);
    t->Condition = quake.text("condition", JsonFields::Optional);
    const JsonFields hypocenter = quake.object("hypocenter");
    t->HypocenterName = hypocenter.text("name");
    const auto latitude = hypocenter.number("latitude");
    const auto longitude = hypocenter.number("longitude");
    const auto depth = hypocenter.number("depth");
    const auto magnitude = hypocenter.number("magnitude");
    t->Coordinate = JsonCoordinate(latitude, longitude, depth);
    t->Magnitude = JsonMagnitude(magnitude);
    QStringList names;
    QList<double> scales;
    for (const JsonFields &area : f.objects("areas", JsonFields::Optional)) {
        names.append(area.text("name"));
        scales.append(area.number("scaleFrom").value_or(-1));
    }
    // Nothing above returns early; only here does a recorded failure keep intensity and areas, and
    // the notes they add, from being filled.
    if (f.failed())
        return;
    t->ForecastFrom = IntensityCode(scales);
    t->WarningAreas = AreaCodesOfNames(names, notes);
}

} // namespace

QString ReadP2PQuake(const QByteArray &bytes, Telegram *telegram, QStringList *notes)
{
    QString error;
    const std::optional<JsonFields> f = JsonFields::parse(bytes, &error);
    if (!f)
        return error;
    const std::optional<double> code = f->number("code");
    if (f->failed())
        return error;
    // Reached only when failed() is false after code was read; any code other than 556 is turned
    // away with its value.
    if (*code != 556)
        return QStringLiteral("not an early warning: a P2P地震情報 message of code %1").arg(*code);

    Telegram &t = *telegram;
    // Cleared first so that no field of an earlier message carries over.
    t = Telegram();
    // The JSON has no title, so Family and the warning title are set outright; family(),
    // isWarning() and isEarlyWarning() then treat the report as a warning.
    t.Family = ReportFamily::Warning;
    t.HeadTitle = EarlyWarningTitle(ReportFamily::Warning);
    if (f->flag("test"))
        t.Status = QStringLiteral("試験");
    const JsonFields issue = f->object("issue");
    t.EventID = issue.text("eventId");
    t.Serial = issue.serial("serial");
    t.ReportDateTime = issue.japanTime("time");
    // A cancel leaves the earthquake fields empty; InfoType 取消 is what isCancel() checks.
    if (f->flag("cancelled", JsonFields::Required))
        t.InfoType = QStringLiteral("取消");
    else
        ReadEarthquake(*f, &t, notes);
    return f->failed() ? error : MissingIdentity(t);
}
