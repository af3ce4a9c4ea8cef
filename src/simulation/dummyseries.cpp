/*
 * Makes up a random earthquake for the send test and plans its report lines. DrawScenario picks
 * magnitude, distance and depth, and CalcShindo turns them into two intensities. From these, three
 * to seven comma-joined lines are built at rising times. Every draw goes through the given
 * RandomSource, in a fixed order, so a seeded source repeats a series exactly.
 */
#include "simulation/dummyseries.h"
#include "common/eqinfo.h"
#include "common/calcshindo.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {

// Fourteen digits, year down to second, used for the occurrence time and both per-line times.
const QString TimeFormat = QStringLiteral("yyyyMMddHHmmss");

struct Scenario
{
    float M = 0;
    int X = 0;  // epicentral distance, km
    int D = 0;  // depth, km
};

// Magnitude is drawn in tenths: random(25) gives 0..24, plus 35, over 10, so a low draw is 3.5 to
// 5.9 and any other 3.5 to 7.9. Distance is 100..2599 km low, else 100..599; depth is a multiple
// of ten, 10..250 low, else 10..100. M, X and D are drawn in that order.
Scenario DrawScenario(bool lowShindo, const RandomSource &random)
{
    Scenario s;
    if (lowShindo) {
        s.M = float(random(25) + 35) / 10.0f;
        s.X = random(2500) + 100;
        s.D = (random(25) + 1) * 10;
    } else {
        s.M = float(random(45) + 35) / 10.0f;
        s.X = random(500) + 100;
        s.D = (random(10) + 1) * 10;
    }
    return s;
}

QString OneDecimal(double value)
{
    return QString::asprintf("%1.1f", value);
}

// The first code string goes in when i1 exceeds 5, the second when i2 does, both joined when both
// do, and nothing when neither does.
QString WarningAreas(float i1, float i2)
{
    const QString near = QStringLiteral("321330331332340341342350351352360");
    const QString far = QStringLiteral("210211220221222250251252300");
    if (i1 > 5 && i2 > 5)
        return near + far;
    if (i1 > 5)
        return near;
    if (i2 > 5)
        return far;
    return QString();
}

// Distance is checked before depth, so a scenario past both limits reports only the distance text;
// only low draws can pass either limit.
QString CalcResult(const Scenario &s)
{
    if (s.X > 2000)
        return QStringLiteral("震央距離異常");
    if (s.D > 150)
        return QStringLiteral("震源データが計算範囲外");
    return QStringLiteral("OK");
}

// The first line gets 4, the second 1, the others 0, except the fifth line of a cancelled series,
// which gets 3.
QString Accuracy(bool cancel, int i)
{
    if (cancel && i == 4)
        return QStringLiteral("3");
    if (i == 0)
        return QStringLiteral("4");
    return i == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The generator is captured by value in the lambda, so two sources made from one seed give the
// same sequence.
RandomSource SeededRandom(quint32 seed)
{
    return [gen = QRandomGenerator(seed)](int n) mutable { return int(gen.bounded(n)); };
}

TDummySeries MakeDummySeries(const QDateTime &occureTime, bool lowShindo, const RandomSource &random)
{
    TDummySeries series;
    // Drawn before the scenario, so it takes the first number of every seeded sequence; one value
    // in 1000 cancels.
    const bool cancel = random(1000) == 1;
    const Scenario s = DrawScenario(lowShindo, random);
    series.Scenario = QStringLiteral("想定地震 --  M:") + OneDecimal(s.M)
                      + QStringLiteral("   深さ:%1km   震央・現在地間の距離:%2km").arg(s.D).arg(s.X);

    // i1 is the intensity at the scenario's own distance, floored at 0; i2 is the intensity at 80
    // km raised by one and capped at 7.
    float i1 = CalcShindo(s.D, s.X, s.M);
    if (i1 < 0)
        i1 = 0;
    float i2 = CalcShindo(s.D, 80, s.M) + 1;
    if (i2 > 7)
        i2 = 7;

    const QString occure = occureTime.toString(TimeFormat);
    // The first line comes 10 to 29 seconds after occurrence and each later one 0 to 19 seconds
    // after the one before, so two lines can share a time.
    const int n = random(5) + 3;
    QDateTime t = occureTime.addSecs(10);
    for (int i = 0; i < n; ++i) {
        t = t.addSecs(random(20));
        const QStringList items{
            QStringLiteral("2"),
            occure,
            QString::number(i + 1),
            i == n - 1 ? QStringLiteral("1") : QStringLiteral("0"),
            t.addSecs(-2).toString(TimeFormat),
            t.toString(TimeFormat),
            occure,
            QStringLiteral("三陸沖"),
            QStringLiteral("288"),
            QStringLiteral("39.2N 142.6E"),
            OneDecimal(s.M),
            QString::number(s.D),
            OneDecimal(i1),
            ShindoText(i2),
            QString::asprintf("%4.1f", s.X / 6.5),
            QString::asprintf("%4.1f", s.X / 3.8),
            Accuracy(cancel, i),
            WarningAreas(i1, i2),
            CalcResult(s),
        };
        // A cancelled series stops after its fifth line, which carries the last-line flag only
        // when five lines were planned.
        series.Records.append(TDummyRec{t, items.join(QLatin1Char(','))});
        if (cancel && i == 4)
            break;
    }
    return series;
}
