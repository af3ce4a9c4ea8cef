/*
 * Tests MakeDummySeries and CalcShindo. The series is fed a scripted random source, so the range
 * and value of every draw are checked and each field of the comma-separated records it makes can
 * be traced. Draws come in a fixed order: Random(1000), three draws for the scenario's magnitude,
 * distance and depth, Random(5) for the number of records, then one Random(20) per record for its
 * receive time. A seeded source then checks the general shape of series for 20 seeds in both
 * modes.
 */
#include "common/calcshindo.h"
#include "simulation/dummyseries.h"

#include <QtTest>

namespace {

using Draws = QList<QPair<int, int>>;  // (n asked for, value answered)

// Answers the scripted draws in order and notes every draw that asks for another range.
class ScriptedRandom
{
public:
    explicit ScriptedRandom(Draws draws) : m_draws(std::move(draws)) {}

    RandomSource source()
    {
        // The lambda holds this, so the ScriptedRandom must outlive every call made through the
        // source. Once the script runs out it answers 0. A call with a different range still gets
        // the scripted value, but it is noted with its 1-based draw number, because m_next has
        // already moved on.
        return [this](int n) {
            if (m_next >= m_draws.size()) {
                m_faults << QStringLiteral("unscripted Random(%1)").arg(n);
                return 0;
            }
            const auto [expectedN, value] = m_draws[m_next++];
            if (n != expectedN)
                m_faults << QStringLiteral("draw %1: Random(%2), expected Random(%3)").arg(m_next).arg(n).arg(expectedN);
            return value;
        };
    }
    // Every scripted draw used, each with its range.
    QStringList faults() const
    {
        // Also reports any draws left unused, so a generator that draws fewer times than scripted
        // fails as well.
        QStringList all = m_faults;
        if (m_next != m_draws.size())
            all << QStringLiteral("%1 of %2 draws used").arg(m_next).arg(m_draws.size());
        return all;
    }

private:
    Draws m_draws;
    int m_next = 0;
    QStringList m_faults;
};

const QDateTime Start(QDate(2014, 1, 12), QTime(21, 45, 22));

// The tests below read field 12 as the shown intensity and field 18 as the result text.
QStringList ItemsOf(const TDummyRec &rec)
{
    return rec.Data.split(QLatin1Char(','));
}

} // namespace

class SimulationTest : public QObject
{
    Q_OBJECT

private slots:
    void calcShindo_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<float>("expected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("100 km") << 100 << 3.964f << QStringLiteral("4.0");
        QTest::newRow("80 km") << 80 << 4.184f << QStringLiteral("4.2");
    }

    void calcShindo()
    {
        QFETCH(int, distance);
        QFETCH(float, expected);
        QFETCH(QString, shown);
        // These are the inputs of the worked scenario below, whose first record shows 4.0 in field
        // 12.
        const float value = CalcShindo(10, distance, 7.0f);
        QVERIFY2(qAbs(value - expected) < 0.001f, qPrintable(QString::number(value)));
        // %1.1f keeps one decimal: 3.964 shows as 4.0 and 4.184 as 4.2.
        QCOMPARE(QString::asprintf("%1.1f", value), shown);
    }

    void workedScenario()
    {
        // Tracing the draws: 35 from 45 gives M 3.5 + 3.5 = 7.0; 0 from 500 gives 100 + 0 = 100
        // km; 0 from 10 gives depth 10 × (0 + 1) = 10 km; 0 from 5 gives 3 records; and 19, 0 and
        // 5 are the steps between their receive times.
        ScriptedRandom random({{1000, 0}, {45, 35}, {500, 0}, {10, 0}, {5, 0}, {20, 19}, {20, 0}, {20, 5}});
        const TDummySeries series = MakeDummySeries(Start, false, random.source());
        QCOMPARE(random.faults(), QStringList());

        QCOMPARE(series.Scenario, QStringLiteral("想定地震 --  M:7.0   深さ:10km   震央・現在地間の距離:100km"));
        QCOMPARE(series.Records.size(), 3);
        QCOMPARE(series.Records[0].Data,
                 QStringLiteral("2,20140112214522,1,0,20140112214549,20140112214551,20140112214522,"
                                "三陸沖,288,39.2N 142.6E,7.0,10,4.0,5強,15.4,26.3,4,"
                                "210211220221222250251252300,OK"));
        // Receive times start at Start + 10 s and add each Random(20) in turn: 10 + 19 = 29, 29 +
        // 0 = 29, 29 + 5 = 34.
        QCOMPARE(series.Records[0].ReceiveTime, Start.addSecs(29));
        QCOMPARE(series.Records[1].ReceiveTime, Start.addSecs(29));
        QCOMPARE(series.Records[2].ReceiveTime, Start.addSecs(34));
        // Fields 2 to 5 of the third record: its number 3, final flag 1, and times 2 s before
        // receipt and at receipt.
        QCOMPARE(ItemsOf(series.Records[2]).mid(2, 4),
                 (QStringList{"3", "1", "20140112214554", "20140112214556"}));
    }

    void scenario_data()
    {
        QTest::addColumn<bool>("low");
        QTest::addColumn<Draws>("draws");  // magnitude, distance, depth
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("shindo");
        QTest::addColumn<QString>("result");

        // The largest normal draws give 3.5 + 4.4 = M 7.9, 100 + 499 = 599 km and 10 × 10 = 100 km
        // deep.
        QTest::newRow("largest normal") << false << Draws{{45, 44}, {500, 499}, {10, 9}}
                                        << QStringLiteral("想定地震 --  M:7.9   深さ:100km   震央・現在地間の距離:599km")
                                        << QString() << QStringLiteral("OK");
        // Low mode draws Random(25), Random(2500) and Random(25); 0, 2499 and 0 give M 3.5, 2599
        // km and 10 km.
        QTest::newRow("far and weak, intensity raised to 0")
            << true << Draws{{25, 0}, {2500, 2499}, {25, 0}}
            << QStringLiteral("想定地震 --  M:3.5   深さ:10km   震央・現在地間の距離:2599km")
            << QStringLiteral("0.0") << QStringLiteral("震央距離異常");
        // Distance draws 1901 and 1900 fall on either side of 2000 km. At 2000 km, depth draws 15
        // and 14 give 160 and 150 km, and the result text differs between them.
        QTest::newRow("2001 km") << true << Draws{{25, 24}, {2500, 1901}, {25, 24}}
                                 << QStringLiteral("想定地震 --  M:5.9   深さ:250km   震央・現在地間の距離:2001km")
                                 << QString() << QStringLiteral("震央距離異常");
        QTest::newRow("2000 km, 160 km deep") << true << Draws{{25, 10}, {2500, 1900}, {25, 15}}
                                              << QStringLiteral("想定地震 --  M:4.5   深さ:160km   震央・現在地間の距離:2000km")
                                              << QString() << QStringLiteral("震源データが計算範囲外");
        QTest::newRow("150 km deep") << true << Draws{{25, 10}, {2500, 1900}, {25, 14}}
                                     << QStringLiteral("想定地震 --  M:4.5   深さ:150km   震央・現在地間の距離:2000km")
                                     << QString() << QStringLiteral("OK");
    }

    void scenario()
    {
        QFETCH(bool, low);
        QFETCH(Draws, draws);
        QFETCH(QString, scenario);
        QFETCH(QString, shindo);
        QFETCH(QString, result);

        // Each row's three draws sit between the fixed first draw and Random(5) = 0; that makes
        // three records, each taking one Random(20).
        ScriptedRandom random(Draws{{1000, 0}} + draws + Draws{{5, 0}, {20, 0}, {20, 0}, {20, 0}});
        const TDummySeries series = MakeDummySeries(Start, low, random.source());
        QCOMPARE(random.faults(), QStringList());
        QCOMPARE(series.Scenario, scenario);
        const QStringList items = ItemsOf(series.Records[0]);
        if (!shindo.isEmpty())
            QCOMPARE(items[12], shindo);
        QCOMPARE(items[18], result);
    }

    void cancelledSeries_data()
    {
        // The first draw here is 1 rather than 0. lineDraw + 3 is the planned count, while lines
        // is how many records actually come out, each taking one Random(20); lineDraw 4 plans 7
        // but yields 5.
        QTest::addColumn<int>("lineDraw");  // Random(5): lines - 3
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("lastAccuracy");
        QTest::addColumn<QString>("lastFinal");
        QTest::newRow("seven planned, ends with the fifth") << 4 << 5 << QStringLiteral("3") << QStringLiteral("0");
        QTest::newRow("five planned") << 2 << 5 << QStringLiteral("3") << QStringLiteral("1");
        QTest::newRow("four planned, never cancelled") << 1 << 4 << QStringLiteral("0") << QStringLiteral("1");
    }

    void cancelledSeries()
    {
        QFETCH(int, lineDraw);
        QFETCH(int, lines);
        QFETCH(QString, lastAccuracy);
        QFETCH(QString, lastFinal);

        Draws draws{{1000, 1}, {45, 35}, {500, 0}, {10, 0}, {5, lineDraw}};
        for (int i = 0; i < lines; ++i)
            draws.append({20, 1});
        ScriptedRandom random(draws);
        const TDummySeries series = MakeDummySeries(Start, false, random.source());
        QCOMPARE(random.faults(), QStringList());
        QCOMPARE(series.Records.size(), lines);
        const QStringList last = ItemsOf(series.Records.last());
        // The final record's field 16 and final flag (field 3) follow the table for each planned
        // count.
        QCOMPARE(last[16], lastAccuracy);
        QCOMPARE(last[3], lastFinal);
    }

    void seededSeries_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("low");
        for (quint32 seed = 1; seed <= 20; ++seed) {
            QTest::addRow("seed %u", seed) << seed << false;
            QTest::addRow("seed %u, low", seed) << seed << true;
        }
    }

    void seededSeries()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, low);
        // Seeded draws cannot be traced one by one, so only properties common to every series are
        // checked.
        const TDummySeries series = MakeDummySeries(Start, low, SeededRandom(seed));
        const int n = series.Records.size();
        // Random(5) answers 0 to 4, so a series has 3 to 7 records.
        QVERIFY2(n >= 3 && n <= 7, qPrintable(QString::number(n)));

        const QString start = Start.toString(QStringLiteral("yyyyMMddHHmmss"));
        // previous starts at Start + 10 s, the base to which the first Random(20) step is added.
        QDateTime previous = Start.addSecs(10);
        for (int i = 0; i < n; ++i) {
            const TDummyRec &rec = series.Records[i];
            const QStringList items = ItemsOf(rec);
            QCOMPARE(items.size(), 19);
            QCOMPARE(items[0], QStringLiteral("2"));
            QCOMPARE(items[1], start);
            QCOMPARE(items[2], QString::number(i + 1));
            QCOMPARE(items[3], i == n - 1 ? QStringLiteral("1") : QStringLiteral("0"));
            // Field 4 is 2 s before receipt, and field 5 is the receipt time itself.
            QCOMPARE(items[4], rec.ReceiveTime.addSecs(-2).toString(QStringLiteral("yyyyMMddHHmmss")));
            QCOMPARE(items[5], rec.ReceiveTime.toString(QStringLiteral("yyyyMMddHHmmss")));
            QCOMPARE(items[6], start);
            // Field 16 is 4 on the first record, 1 on the second and 0 on the rest.
            QCOMPARE(items[16], i == 0 ? QStringLiteral("4") : i == 1 ? QStringLiteral("1") : QStringLiteral("0"));
            const qint64 step = previous.secsTo(rec.ReceiveTime);
            // Each gap is one Random(20) step, so it is 0 to 19 s.
            QVERIFY2(step >= 0 && step <= 19, qPrintable(QString::number(step)));
            previous = rec.ReceiveTime;
        }
    }
};

QTEST_MAIN(SimulationTest)

#include "tst_simulation.moc"
