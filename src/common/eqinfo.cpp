/*
 * Parses comma-separated earthquake texts and fixed-width time stamps, and names intensity values.
 * CutFirstItem is the shared splitter, used here and by the area-code loader. Failures come back
 * as ZeroDateTime, nullopt or a default value rather than as exceptions.
 */
#include "eqinfo.h"
#include "guarded.h"
#include "log.h"

#include <QDate>
#include <QTime>

// Any other text, the empty one included, gives smmNormal.
TSendMailMode SendMailModeOf(const QString &item0)
{
    if (item0 == QLatin1String("1"))
        return smmKunren;
    if (item0 == QLatin1String("2"))
        return smmTest;
    if (item0 == QLatin1String("3"))
        return smmCancel;
    return smmNormal;
}

void CutFirstItem(QString &s, QString &head)
{
    // For example, "a,b,c" gives head "a" and leaves "b,c"; "c" gives head "c" and leaves s empty.
    const int comma = s.indexOf(QLatin1Char(','));
    if (comma < 0) {
        head = s;
        s.clear();
        return;
    }
    head = s.left(comma);
    s.remove(0, comma + 1);
}

std::optional<TEqInfo> TextToEqInfo(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    TEqInfo info;
    QString rest = text;
    // Items are filled in order; once the text runs out, the remaining items become empty, and
    // text beyond the last item is dropped.
    for (QString &item : info.Items)
        CutFirstItem(rest, item);
    return info;
}

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

bool IsZeroDateTime(const QDateTime &t)
{
    return t == ZeroDateTime();
}

namespace {

// One group of a time stamp as a decimal integer; nullopt when it is not one.
std::optional<int> stampGroup(const QString &text, int from, int length)
{
    bool ok = false;
    const int value = text.mid(from, length).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QDateTime StrToDateTimeEx2(const QString &text)
{
    // The positions below read the year from characters 0–3, the month from 4–5, the day from 6–7,
    // the hour from 8–9, the minute from 10–11 and the second from 12–13.
    if (text.length() != 14)
        return ZeroDateTime();
    // Groups by position, in the order hour, minute, second, day, month, year.
    static const int from[6] = {8, 10, 12, 6, 4, 0};
    static const int length[6] = {2, 2, 2, 2, 2, 4};
    int value[6];
    for (int i = 0; i < 6; ++i) {
        const std::optional<int> group = stampGroup(text, from[i], length[i]);
        // A group that is not a number is logged with its text and ends the parse.
        if (!group) {
            LogFailure(QStringLiteral("StrToDateTimeEx2"),
                     QStringLiteral("'%1' is not a valid integer value")
                         .arg(text.mid(from[i], length[i])));
            return ZeroDateTime();
        }
        value[i] = *group;
    }
    const int hour = value[0], minute = value[1], second = value[2];
    const int day = value[3], month = value[4], year = value[5];
    // Numeric but impossible values, such as month 13 or hour 24, return ZeroDateTime without a
    // log entry.
    if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return ZeroDateTime();
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

QString ShindoText(float value)
{
    struct Bound
    {
        float above;
        const char16_t *text;
    };
    static const Bound bounds[] = {
        {6.5f, u"7"}, {6.0f, u"6強"}, {5.5f, u"6弱"}, {5.0f, u"5強"}, {4.5f, u"5弱"},
        {3.5f, u"4"}, {2.5f, u"3"},   {1.5f, u"2"},   {0.5f, u"1"},
    };
    // Bounds are scanned from the highest down and need a strictly greater value: 5.2 gives "5強",
    // exactly 5.0 falls to "5弱", and 0.5 or less gives "0".
    for (const Bound &b : bounds) {
        if (value > b.above)
            return QString::fromUtf16(b.text);
    }
    return QStringLiteral("0");
}
