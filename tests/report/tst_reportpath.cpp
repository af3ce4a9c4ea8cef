// A report's road from the reading pass to the mail queue, and the two condition sets,
// with the settings in force given as plain values.
#include "report/reportpath.h"
#include "report/reportsettings.h"
#include "logcapture.h"
#include "reportline.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// What the settings window would show: one account, one checked recipient.
struct ShownSettings : TReportSettings
{
    bool sendEach = true;
    QString name = QStringLiteral("relay");
    QString server = QStringLiteral("127.0.0.1");
    QStringList recipients{QStringLiteral("taro@example.jp")};
    int retrySeconds = 120;

    TMailFormat MailFormat() const override
    {
        TMailFormat format;
        format.SubjectTitle = QStringLiteral("地震");
        format.Subject = {QStringLiteral("震央地名"), QStringLiteral("マグニチュード")};
        format.Body = {QStringLiteral("報番号")};
        return format;
    }
    bool SendEachSelected() const override { return sendEach; }
    int RetrySeconds() const override { return retrySeconds; }
    QList<TAccount> FallbackAccounts() const override
    {
        TAccount backup;
        backup.Name = QStringLiteral("backup");
        return {backup};
    }
    bool HideRecipients() const override { return false; }
    TAddressing SetPara(TAccount &account, QStringList &addressList) const override
    {
        account.Name = name;
        account.Server = server;
        addressList = recipients;
        return recipients.isEmpty() ? TAddressing::NoRecipient : TAddressing::Addressed;
    }
};

// A report path on its own queue, its own conditions as the settings file would give them:
// magnitude 5.0 or more, the own set in force.
struct Path
{
    ShownSettings settings;
    TMailQueue queue;
    TReportPath path{queue};

    Path()
    {
        path.SetSettings(&settings);
        path.Conditions.Load(TConditionView{false, true, 10, false, 7}, false);
    }
};

QString withMagnitude(const QString &mag)
{
    return ReportLine({{10, mag}});
}

} // namespace

class ReportPathTest : public QObject
{
    Q_OBJECT

    LogCapture logs;

private slots:
    void init() { logs.pageLines.clear(); }

    void intake_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sendEach");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("mails");
        QTest::addColumn<QString>("said");  // the info line of a report not mailed

        const QStringList taro{QStringLiteral("taro@example.jp")};
        QTest::newRow("empty") << "" << true << "relay" << "127.0.0.1" << taro << 0 << 0 << "";
        QTest::newRow("14 characters: shown only")
            << "2,201401122145" << true << "relay" << "127.0.0.1" << taro << 0 << 0 << "";
        QTest::newRow("15 characters: filed, fails the conditions")
            << "2,2014011221452" << true << "relay" << "127.0.0.1" << taro << 1 << 0 << "";
        QTest::newRow("meets the conditions")
            << ReportLine() << true << "relay" << "127.0.0.1" << taro << 1 << 1 << "";
        QTest::newRow("below the threshold")
            << withMagnitude("4.9") << true << "relay" << "127.0.0.1" << taro << 1 << 0 << "";
        QTest::newRow("send once after the final report")
            << ReportLine() << false << "relay" << "127.0.0.1" << taro << 1 << 0 << "";
        QTest::newRow("no recipient")
            << ReportLine() << true << "relay" << "127.0.0.1" << QStringList() << 1 << 0 << "送信先がありません";
        QTest::newRow("no server") << ReportLine() << true << "relay" << "" << taro << 1 << 0
                                   << "送信するアカウントがありません";
        // The boxes of a deleted account stay filled; the selector has no name.
        QTest::newRow("no account name") << ReportLine() << true << "" << "127.0.0.1" << taro << 1 << 0
                                         << "送信するアカウントがありません";
    }

    void intake()
    {
        QFETCH(QString, line);
        QFETCH(bool, sendEach);
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(QStringList, recipients);
        QFETCH(int, records);
        QFETCH(int, mails);
        QFETCH(QString, said);
        Path p;
        p.settings.sendEach = sendEach;
        p.settings.name = name;
        p.settings.server = server;
        p.settings.recipients = recipients;

        p.path.AddInfo(line);

        QCOMPARE(logs.pageLines.value(0), line);
        QCOMPARE(logs.pageLines.size(), int(!line.isEmpty()) + int(!said.isEmpty()));
        if (!said.isEmpty()) {
            const QString info = logs.pageLines.last();
            QVERIFY2(info.startsWith(QLatin1String("INFO  - ")), qPrintable(info));
            QVERIFY2(info.endsWith("-TSendMailForm.SendEach:" + said), qPrintable(info));
        }
        QCOMPARE(p.path.InfoList.size(), records);
        if (records)
            QCOMPARE(p.path.InfoList.first().ID, line.left(14));
        QCOMPARE(int(p.queue.size()), mails);
        // Without an addressed mail the conditions are not even tested.
        QCOMPARE(p.path.ComposeState.AlreadySent, mails > 0);
        if (mails) {
            const TMailContent &mail = *p.queue.front();
            QCOMPARE(mail.Subject, QStringLiteral("(Test)地震 三陸沖 M7.2"));
            QCOMPARE(mail.AddressList, recipients);
            QCOMPARE(mail.Account->Name, QStringLiteral("relay"));
            QVERIFY(!mail.IdLogFile);
            // Retried until 120 s after the reading pass that brought the report.
            QVERIFY(mail.Deadline);
            QVERIFY(mail.Deadline->remainingTime() > 110000 && mail.Deadline->remainingTime() <= 120000);
            // ... and by the fallback accounts after half of that.
            QCOMPARE(mail.Fallbacks.size(), 1);
            QCOMPARE(mail.Fallbacks[0].Name, QStringLiteral("backup"));
            QVERIFY(mail.FallbackAt.remainingTime() > 50000 && mail.FallbackAt.remainingTime() <= 60000);
        }
    }

    void aSeriesPassesOnceThenEveryReportIsMailed()
    {
        Path p;
        p.path.AddInfo(ReportLine());
        p.path.AddInfo(ReportLine());
        p.path.AddInfo(withMagnitude("0.0"));  // the series passed the test once
        QCOMPARE(p.path.InfoList.size(), 1);
        QCOMPARE(p.path.InfoList.first().HoList.size(), 3);
        QCOMPARE(int(p.queue.size()), 3);

        p.path.RestartSendConditions();  // a new series is tested afresh
        p.path.AddInfo(withMagnitude("0.0"));
        QCOMPARE(int(p.queue.size()), 3);
        QCOMPARE(p.path.InfoList.first().HoList.size(), 4);
    }

    // The sender opens the shown account's session on an earthquake's first report,
    // mailed or not; a report of an earthquake seen before, or one nobody is mailed, opens none.
    void newEarthquakeIsToldOnce()
    {
        Path p;
        QStringList told;
        p.path.SetNewEarthquakeHandler([&told](const TAccount &account) { told << account.Name; });
        p.path.AddInfo(withMagnitude("3.0"));  // below the threshold: not mailed
        p.path.AddInfo(ReportLine());
        QCOMPARE(int(p.queue.size()), 1);
        QCOMPARE(told, QStringList{QStringLiteral("relay")});

        const QString another = ReportLine({{1, QStringLiteral("20140113050000")}});
        p.settings.recipients.clear();
        p.path.AddInfo(another);
        QCOMPARE(told.size(), 1);
        p.settings.recipients = QStringList{QStringLiteral("taro@example.jp")};
        p.path.AddInfo(ReportLine({{1, QStringLiteral("20140113060000")}}));
        QCOMPARE(told.size(), 2);
    }

    void decisionFollowsTheSetInForce_data()
    {
        QTest::addColumn<bool>("useShakeye");
        QTest::addColumn<quint32>("wParam");
        QTest::addColumn<quint32>("lParam");
        QTest::addColumn<QString>("magnitude");
        QTest::addColumn<bool>("mailed");

        // Own set: M5.0 or more. Popup conditions arrive as M4.0 / intensity 5.0.
        QTest::newRow("own set, M4.5") << false << quint32(8 + 65536 * 10) << quint32(2) << "4.5" << false;
        QTest::newRow("own set, M5.0") << false << quint32(8 + 65536 * 10) << quint32(2) << "5.0" << true;
        QTest::newRow("popup set, M4.5") << true << quint32(8 + 65536 * 10) << quint32(2) << "4.5" << true;
        QTest::newRow("popup set, magnitude row off") << true << quint32(8 + 65536 * 10) << quint32(0) << "9.0"
                                                     << false;
        QTest::newRow("popup set, warnings only, not ours")
            << true << quint32(0) << quint32(1) << "9.0" << false;
        // M10.0 from the companion is held to the range's end, M9.0.
        QTest::newRow("popup set, M beyond the range, M9.0") << true << quint32(20) << quint32(2) << "9.0" << true;
        QTest::newRow("popup set, M beyond the range, M8.5") << true << quint32(20) << quint32(2) << "8.5" << false;
    }

    void decisionFollowsTheSetInForce()
    {
        QFETCH(bool, useShakeye);
        QFETCH(quint32, wParam);
        QFETCH(quint32, lParam);
        QFETCH(QString, magnitude);
        QFETCH(bool, mailed);
        Path p;
        p.path.Conditions.Shakeye.MagEnabled = false;  // as if stored with the row off
        p.path.Conditions.SetShakeyeInForce(useShakeye);
        p.path.PopupCondition(wParam, lParam);
        p.path.AddInfo(withMagnitude(magnitude));
        QCOMPARE(p.queue.size() == 1, mailed);
    }

    void popupRule()
    {
        Path p;
        QSignalSpy changed(&p.path.Conditions, &TConditionSets::shakeyeChanged);
        const TConditionView own = p.path.Conditions.Self;

        p.path.PopupCondition(8 + 65536 * 10, 5);
        const TConditionView &popup = p.path.Conditions.Shakeye;
        QCOMPARE(popup.Mag, 8);
        QCOMPARE(popup.Shindo, 10);
        QVERIFY(popup.KeihoOnly && popup.ShindoEnabled);
        QVERIFY(popup.MagEnabled);  // stored on, and a flag is never switched off

        p.path.Conditions.Shakeye.MagEnabled = false;
        p.path.PopupCondition(12 + 65536 * 3, 0);  // thresholds change, flags stay as they are
        QCOMPARE(popup.Mag, 12);
        QCOMPARE(popup.Shindo, 3);
        QVERIFY(popup.KeihoOnly && popup.ShindoEnabled && !popup.MagEnabled);
        QCOMPARE(changed.count(), 2);

        // The own set never changes with the companion's messages.
        QCOMPARE(p.path.Conditions.Self.Mag, own.Mag);
        QCOMPARE(p.path.Conditions.Self.KeihoOnly, own.KeihoOnly);
        QCOMPARE(p.path.Conditions.Self.ShindoEnabled, own.ShindoEnabled);
    }

    void loadStartsBothSetsFromTheStoredOwnSet()
    {
        TConditionSets sets;
        sets.PopupCondition(3, 7);
        sets.Load(TConditionView{true, false, 12, true, 9}, false);
        QVERIFY(!sets.ShakeyeInForce());
        for (const TConditionView &set : {sets.Self, sets.Shakeye, sets.InForce()}) {
            QVERIFY(set.KeihoOnly && !set.MagEnabled && set.ShindoEnabled);
            QCOMPARE(set.Mag, 12);
            QCOMPARE(set.Shindo, 9);
        }
        sets.Load(TConditionView{}, true);
        QVERIFY(sets.ShakeyeInForce());
    }

    // Thresholds beyond the ranges, from the companion or a hand-edited file, are decided at
    // the ranges' ends; the sets themselves keep what was sent.
    void inForceHoldsThresholdsToTheirRanges_data()
    {
        QTest::addColumn<int>("mag");
        QTest::addColumn<int>("shindo");
        QTest::addColumn<int>("decidedMag");
        QTest::addColumn<int>("decidedShindo");
        QTest::newRow("within") << 18 << 14 << 18 << 14;
        QTest::newRow("above") << 20 << 65535 << 18 << 14;
        QTest::newRow("below") << -1 << -2 << 0 << 0;
    }
    void inForceHoldsThresholdsToTheirRanges()
    {
        QFETCH(int, mag);
        QFETCH(int, shindo);
        QFETCH(int, decidedMag);
        QFETCH(int, decidedShindo);
        TConditionSets sets;
        for (const bool shakeye : {false, true}) {
            sets.Load(TConditionView{false, true, mag, true, shindo}, shakeye);
            QCOMPARE(sets.InForce().Mag, decidedMag);
            QCOMPARE(sets.InForce().Shindo, decidedShindo);
            QCOMPARE(sets.Shakeye.Mag, mag);
        }
    }
};

QTEST_MAIN(ReportPathTest)

#include "tst_reportpath.moc"
