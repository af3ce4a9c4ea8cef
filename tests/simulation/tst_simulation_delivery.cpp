/*
 * Checks end to end that a dummy series started from the simulation window is mailed through a
 * local SMTP test server. The test builds settings with one account pointing at that server, three
 * recipients (two checked) and subject and body items. It then gives the form and the test the
 * same seeded random source, so the series the form plays is known in advance. After Button1 is
 * clicked and the clock is moved on, the test waits for one message per record and checks each
 * message's recipients, sender, subject and body. It also checks the memo, which holds the
 * scenario followed by each record line.
 */
#include "simulationrig.h"
#include "smtptestserver.h"

#include <QJsonArray>
#include <QtTest>

// A series started from the simulation window reaches a real SMTP server.
class SimulationDeliveryTest : public QObject
{
    Q_OBJECT

private slots:
    void seriesIsMailedToCheckedRecipients()
    {
        QTemporaryDir certs;
        // The server needs certificates in a folder that lives only as long as this test, so a
        // failure to make them ends the test before any mail is tried.
        QVERIFY(SmtpTestServer::makeCertificates(certs.path()));
        SmtpTestServer server(certs.path());
        QVERIFY(server.start());

        TSettings settings;
        TAccount account;
        account.Name = QStringLiteral("Test");
        account.Server = QStringLiteral("127.0.0.1");
        account.Port = server.port();
        account.FromName = QStringLiteral("地震速報");
        account.FromAddress = QStringLiteral("rumbla@example.jp");
        settings.Accounts = {account};
        settings.AccountIndex = 0;
        // The flag marks a recipient as checked; the unchecked middle address must be absent from
        // every envelope checked further down.
        settings.Addresses = {{QStringLiteral("family@example.jp"), true},
                              {QStringLiteral("away@example.jp"), false},
                              {QStringLiteral("office@example.jp"), true}};
        settings.UseShakeyeCondition = false;
        settings.MagEnabled = true;
        settings.ConMagValue = 0;  // every report passes
        settings.Subject = {QStringLiteral("震央地名"), QStringLiteral("マグニチュード")};
        settings.Body = {QStringLiteral("報番号"), QStringLiteral("震央地名")};

        SimulationRig rig(settings);
        const quint32 seed = 5;
        // The factory ignores the date it is given and returns a source with the same seed the
        // test uses at the next line. The form's series and the expected series therefore hold the
        // same records.
        rig.testForm().SetRandomFactory([](const QDateTime &) { return SeededRandom(seed); });
        const TDummySeries series = MakeDummySeries(rig.now, false, SeededRandom(seed));
        // Takes zero-based comma item 10 of the first record line; every message's subject is
        // compared against this single value.
        const QString magnitude = series.Records.first().Data.section(QLatin1Char(','), 10, 10);
        rig.testForm().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.testForm()));

        rig.click("Button1");
        // Moves the rig clock ten minutes on, so every record of the series is due; the wait just
        // below allows up to 60 s for all n messages to arrive.
        rig.now = rig.now.addSecs(600);
        const int n = int(series.Records.size());
        QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), n, 60000);

        // Only the two checked addresses are expected, in the order they appear in
        // settings.Addresses.
        const QJsonArray checked{QStringLiteral("family@example.jp"), QStringLiteral("office@example.jp")};
        const QList<QJsonObject> messages = server.messages();
        for (int i = 0; i < n; ++i) {
            const QJsonObject m = messages[i];
            QCOMPARE(m.value(QLatin1String("rcpt_tos")).toArray(), checked);
            QCOMPARE(m.value(QLatin1String("from_addr")).toString(), account.FromAddress);
            const QString subject = m.value(QLatin1String("subject")).toString();
            QVERIFY2(subject.contains(QStringLiteral("三陸沖")) && subject.contains(magnitude), qPrintable(subject));
            const QString body = m.value(QLatin1String("body")).toString();
            QVERIFY2(body.contains(QStringLiteral("三陸沖")), qPrintable(body));
            // The report number shown in the body counts from 1, so message i must carry number i
            // + 1.
            QVERIFY2(body.contains(QStringLiteral("第%1報").arg(i + 1)), qPrintable(body));
        }
        // The memo's first line is the scenario, so the record lines are compared from the second
        // memo line on, in series order.
        QCOMPARE(rig.memoLines().mid(1), [&] {
            QStringList lines;
            for (const TDummyRec &rec : series.Records)
                lines << rec.Data;
            return lines;
        }());
    }
};

QTEST_MAIN(SimulationDeliveryTest)

#include "tst_simulation_delivery.moc"
