/*
 * Drives the simulation window through two scenarios on a clock the test moves itself, and checks
 * what each tick releases. The first test turns log-instead-of-send on and plays a series in which
 * two lines share a receive time. For each line it checks that nothing is released a second before
 * that line is due and that exactly one line is released when it is due. Each released line must
 * reach the memo, the test section and, after the tick, the intake and the log page. Each mail
 * must then show on the log page rather than on the SMTP port. The second test hides, stops and
 * restarts a series and checks which lines survive each step.
 */
#include "simulationrig.h"
#include "mail/sendmail.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <algorithm>

namespace {

// Five lines, two of them due at the same second.
const quint32 Seed = 22;

// An account on a port where nothing answers SMTP: any attempt to send shows as a connection.
TSettings LogSettings(quint16 port)
{
    TSettings s;
    TAccount account;
    account.Name = QStringLiteral("Test");
    account.Server = QStringLiteral("127.0.0.1");
    account.Port = port;
    account.FromAddress = QStringLiteral("rumbla@example.jp");
    s.Accounts = {account};
    s.AccountIndex = 0;
    s.Addresses = {{QStringLiteral("a@example.jp"), true}, {QStringLiteral("b@example.jp"), true}};
    s.UseShakeyeCondition = false;
    s.MagEnabled = true;
    s.ConMagValue = 0;  // every report passes
    s.Subject = {QStringLiteral("震央地名")};
    s.Body = {QStringLiteral("報番号")};
    return s;
}

} // namespace

class SimulationWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void seriesGoesToLogPage()
    {
        // This listener never accepts or answers, so a connection attempt would only leave a
        // pending connection; the check after the loop depends on that.
        QTcpServer smtp;
        QVERIFY(smtp.listen(QHostAddress::LocalHost));
        SimulationRig rig(LogSettings(smtp.serverPort()));
        rig.testForm().SetRandomFactory([](const QDateTime &) { return SeededRandom(Seed); });
        const TDummySeries expected = MakeDummySeries(rig.now, false, SeededRandom(Seed));
        const QList<TDummyRec> &records = expected.Records;
        // Makes sure the seed really yields two neighbouring records with equal receive times;
        // otherwise the one-line-per-tick check would not cover that case.
        QVERIFY(std::adjacent_find(records.begin(), records.end(), [](const TDummyRec &a, const TDummyRec &b) {
                    return a.ReceiveTime == b.ReceiveTime;
                }) != records.end());
        rig.testForm().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.testForm()));

        rig.click("CheckBox2");
        QVERIFY(rig.program().Sender().LogInsteadOfSend());
        // Setting the flag before the start lets the test show that Button1 clears it.
        rig.program().Reports().ComposeState.AlreadySent = true;  // left over from an earlier series
        rig.click("Button1");
        QCOMPARE(rig.memoLines(), QStringList{expected.Scenario});
        QVERIFY(!rig.program().Reports().ComposeState.AlreadySent);
        QVERIFY(rig.testSectionLines().isEmpty());

        for (int i = 0; i < records.size(); ++i) {
            rig.now = records[i].ReceiveTime.addSecs(-1);
            QVERIFY(rig.tick());
            // The memo already holds the scenario line, so after i released lines it has i + 1
            // lines, and i + 2 once line i is out.
            QCOMPARE(rig.memoLines().size(), i + 1);  // not yet due
            rig.now = records[i].ReceiveTime;
            QVERIFY(rig.tick());
            QCOMPARE(rig.memoLines().size(), i + 2);
            QCOMPARE(rig.memoLines().last(), records[i].Data);
            QCOMPARE(rig.testSectionLines().size(), i + 1);
            QCOMPARE(rig.testSectionLines().last(), records[i].Data);
            // The intake runs after the tick, not inside it.
            QCOMPARE(rig.linesRead(), i);
            QTRY_COMPARE(rig.linesRead(), i + 1);
            QVERIFY(rig.logPageLines().contains(records[i].Data));
        }
        // Once the last record has been released, the timer has stopped by itself.
        QVERIFY(!rig.find<QTimer>("Timer1")->isActive());

        // Each mail written to the log page starts with an "Account: Test" line, so counting those
        // lines counts the mails; up to 10 s are allowed.
        const auto mailLines = [&rig] { return rig.logPageLines().count(QStringLiteral("Account: Test")); };
        QTRY_COMPARE_WITH_TIMEOUT(mailLines(), records.size(), 10000);
        const QStringList page = rig.logPageLines();
        int from = 0;
        for (int i = 0; i < records.size(); ++i) {
            // A block reads Account, To, Subject:, the subject text, Body:, then the body; three
            // body lines are joined for the check. Starting the next search at at + 1 finds the
            // following block.
            const int at = page.indexOf(QStringLiteral("Account: Test"), from);
            QCOMPARE(page.value(at + 1), QStringLiteral("To: a@example.jp"));
            QCOMPARE(page.value(at + 2), QStringLiteral("Subject:"));
            QVERIFY2(page.value(at + 3).contains(QStringLiteral("三陸沖")), qPrintable(page.value(at + 3)));
            QCOMPARE(page.value(at + 4), QStringLiteral("Body:"));
            const QString body = page.mid(at + 5, 3).join(QLatin1Char('\n'));
            QVERIFY2(body.contains(QStringLiteral("第%1報").arg(i + 1)), qPrintable(body));
            from = at + 1;
        }
        // No pending connection proves that log mode made no attempt to reach the SMTP port.
        QVERIFY(!smtp.hasPendingConnections());

        // A second click on the same check box turns log mode off again.
        rig.click("CheckBox2");
        QVERIFY(!rig.program().Sender().LogInsteadOfSend());
    }

    void stopAndRestart()
    {
        SimulationRig rig{TSettings()};
        TRumblaTestForm &form = rig.testForm();
        auto *timer = rig.find<QTimer>("Timer1");
        // The timer ticks once a second and is idle until a series starts.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
        const quint32 seed1 = 19;
        form.SetRandomFactory([](const QDateTime &) { return SeededRandom(seed1); });
        const TDummySeries first = MakeDummySeries(rig.now, false, SeededRandom(seed1));
        // At least four records keep the series running through the three ticks before the stop,
        // so the stop and not the end of the series halts the timer.
        QVERIFY(first.Records.size() >= 4);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        rig.click("Button1");
        rig.now = rig.now.addSecs(600);  // every line is due: still one line a tick
        QVERIFY(rig.tick());
        QVERIFY(rig.tick());
        QCOMPARE(rig.testSectionLines(), (QStringList{first.Records[0].Data, first.Records[1].Data}));

        form.close();  // only hides the window; the series goes on
        QVERIFY(!form.isVisible());
        QVERIFY(rig.tick());
        QCOMPARE(rig.testSectionLines().size(), 3);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        rig.click("Button2");
        QVERIFY(timer->isActive());  // the stop takes effect at the next tick
        QVERIFY(rig.tick());
        QVERIFY(!timer->isActive());
        // Scenario plus three released lines; the fourth due line was not released by the stopping
        // tick.
        QCOMPARE(rig.memoLines().size(), 4);
        QCOMPARE(rig.testSectionLines().size(), 3);  // released lines stay
        QTRY_COMPARE(rig.linesRead(), 3);

        const quint32 seed2 = 20;
        form.SetRandomFactory([](const QDateTime &) { return SeededRandom(seed2); });
        // The second series is made at the current rig time, which is the time the form reads when
        // Button1 starts it.
        const TDummySeries second = MakeDummySeries(rig.now, false, SeededRandom(seed2));
        rig.click("Button1");
        // Starting again replaces the memo with the new scenario and empties the test section.
        QCOMPARE(rig.memoLines(), QStringList{second.Scenario});
        QVERIFY(rig.testSectionLines().isEmpty());
        rig.now = rig.now.addSecs(600);
        QVERIFY(rig.tick());
        QCOMPARE(rig.testSectionLines(), QStringList{second.Records[0].Data});
        QTRY_COMPARE(rig.linesRead(), 4);  // read from the new section's first entry on
        QVERIFY(rig.logPageLines().contains(second.Records[0].Data));

        // Button3 empties the memo.
        rig.click("Button3");
        QVERIFY(rig.memoLines().isEmpty());
    }
};

QTEST_MAIN(SimulationWindowTest)

#include "tst_simulation_window.moc"
