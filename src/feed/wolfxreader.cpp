/*
 * Turns one Wolfx JSON early-warning message into a Telegram. ReadWolfx parses the bytes and
 * refuses messages of another type. It then resets the telegram and fills its identity and flags.
 * ReadCodeForm takes the epicentre code and rank from the text form; unless the message cancels,
 * ReadEarthquake fills origin, place, magnitude, intensity and warned areas. JsonFields' failure
 * state is checked before its results are trusted.
 */
#include "feed/wolfxreader.h"
#include "feed/jsonfields.h"
#include "feed/jsonreport.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// MaxIntensity in the telegrams' form ("5-"); both spellings are seen. "不明" and
// anything else give nothing.
QString IntensityCode(const QString &text)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("0"), QStringLiteral("0")},    {QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("2"), QStringLiteral("2")},    {QStringLiteral("3"), QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("4")},    {QStringLiteral("5-"), QStringLiteral("5-")},
        {QStringLiteral("5弱"), QStringLiteral("5-")}, {QStringLiteral("5+"), QStringLiteral("5+")},
        {QStringLiteral("5強"), QStringLiteral("5+")}, {QStringLiteral("6-"), QStringLiteral("6-")},
        {QStringLiteral("6弱"), QStringLiteral("6-")}, {QStringLiteral("6+"), QStringLiteral("6+")},
        {QStringLiteral("6強"), QStringLiteral("6+")}, {QStringLiteral("7"), QStringLiteral("7")},
    };
    // A text not in the table, "不明" among them, gives an empty string, so ForecastFrom stays
    // empty.
    return codes.value(text);
}

// The epicentre code (the group after "JN…") and the epicentre rank (the first digit
// after "RK") of the code-form telegram Wolfx passes on.
void ReadCodeForm(const QString &text, Telegram *t)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression areaCode(QStringLiteral("^\\d{3}$"));
    // For "JN 301 RK5" the code becomes "301" and the rank "5". A later matching group overwrites
    // an earlier one, and a "JN" group not followed by exactly three digits sets nothing.
    const QStringList groups = text.split(blanks, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString &group = groups.at(i);
        if (group.startsWith(QLatin1String("JN")) && i + 1 < groups.size() && areaCode.match(groups.at(i + 1)).hasMatch())
            t->HypocenterCode = groups.at(i + 1);
        else if (group.startsWith(QLatin1String("RK")) && group.size() > 2 && group.at(2).isDigit())
            t->EpicenterRank = group.at(2);
    }
}

void ReadEarthquake(const JsonFields &f, Telegram *t, QStringList *notes)
{
    t->OriginTime = f.japanTime("OriginTime");
    t->HypocenterName = f.text("Hypocenter");
    const auto latitude = f.number("Latitude");
    const auto longitude = f.number("Longitude");
    const auto depth = f.number("Depth");
    // The documented key is misspelt; some senders spell it right.
    const char *magnitudeKey = f.has("Magunitude") || !f.has("Magnitude") ? "Magunitude" : "Magnitude";
    const auto magnitude = f.number(magnitudeKey);
    if (f.flag("isAssumption"))
        t->Condition = QStringLiteral("仮定震源要素");
    t->Coordinate = JsonCoordinate(latitude, longitude, depth);
    t->Magnitude = JsonMagnitude(magnitude);
    t->ForecastFrom = IntensityCode(f.text("MaxIntensity", JsonFields::Optional));
    QStringList warned;
    // Only areas whose Type is "警報" count, and they are turned into codes only while no read has
    // failed.
    for (const JsonFields &area : f.objects("WarnArea", JsonFields::Optional)) {
        if (area.text("Type", JsonFields::Optional) == QStringLiteral("警報"))
            warned.append(area.text("Chiiki"));
    }
    if (!f.failed())
        t->WarningAreas = AreaCodesOfNames(warned, notes);
}

} // namespace

QString ReadWolfx(const QByteArray &bytes, Telegram *telegram, QStringList *notes)
{
    QString error;
    const std::optional<JsonFields> f = JsonFields::parse(bytes, &error);
    if (!f)
        return error;
    // Only the WebSocket names the message's type; the heartbeat and pong are no reports.
    const QString type = f->text("type", JsonFields::Optional);
    // A message without a type passes on as a report; one whose type names anything else is
    // refused.
    if (!f->failed() && !type.isEmpty() && type != QLatin1String("jma_eew"))
        return QStringLiteral("not an early warning: a Wolfx \"%1\" message").arg(type);

    Telegram &t = *telegram;
    // Cleared first, so no field of a telegram read earlier stays behind.
    t = Telegram();
    t.Family = ReportFamily::Forecast;
    t.EventID = f->text("EventID");
    t.Serial = f->serial("Serial");
    t.ReportDateTime = f->japanTime("AnnouncedTime");
    // Family stays Forecast; isWarn only picks the title.
    t.HeadTitle = EarlyWarningTitle(f->flag("isWarn") ? ReportFamily::Warning : ReportFamily::Forecast);
    if (f->flag("isTraining"))
        t.Status = QStringLiteral("訓練");
    t.Final = f->flag("isFinal");
    ReadCodeForm(f->text("OriginalText", JsonFields::Optional), &t);
    // A cancellation carries no earthquake fields, so none are read.
    if (f->flag("isCancel"))
        t.InfoType = QStringLiteral("取消");
    else
        ReadEarthquake(*f, &t, notes);
    return f->failed() ? error : MissingIdentity(t);
}
