/*
 * Tests the tray state object, which turns delivery events and source trouble into a tool tip, a
 * warning flag, message signals and log-page lines. A data-driven test feeds short words to a bare
 * state object. Two other tests run the whole program: one against a local SMTP test server whose
 * password is changed and then restored, and one with a live source ticked that never connects.
 * Both wait for the tray to turn to warning and, in the first case, back again. A separate test
 * checks that the source watch raises trouble only once its alarm delay has run out.
 */
#include "app/rumblamainform.h"
#include "app/rumblaprogram.h"
#include "app/sourcewatch.h"
#include "app/traystate.h"
#include "logcapture.h"
#include "mail/sendmail.h"
#include "savedglobals.h"
#include "settings/sendmailform.h"
#include "settingsfile/settingsfile.h"
#include "smtptestserver.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

// What the tray icon tells of the mail: the state from the sender's news, and the
// program's login check against a real server whose password changes.
class TestTrayState : public QObject
{
    Q_OBJECT
private slots:
    void stateFollowsTheNews_data();
    void stateFollowsTheNews();
    void failedCheckTurnsTheTrayToWarning();
    void sourcesWarnOnlyAfterTheAlarmTime();
    void feederThatCannotRunTurnsTheTrayToWarning();
};

namespace {

// Every event carries this fixed time, so each expected tool tip ends in the same time stamp.
const QDateTime At(QDate(2026, 12, 16), QTime(9, 30, 5));

// Turns a word such as "failed A" into a delivery event: the first part picks the kind and the
// second is the account name. Each word needs both parts, separated by one space.
DeliveryEvent news(const QString &word)
{
    using What = DeliveryEvent::What;
    const QStringList parts = word.split(QLatin1Char(' '));
    const QHash<QString, What> whats{{"sent", What::Sent}, {"passed", What::CheckPassed},
                                     {"failed", What::CheckFailed}, {"gaveup", What::GaveUp}};
    // The same login refusal is attached to every event, even sent and passed ones; the expected
    // tool tips for those words show no refusal.
    MailFailure failure{QStringLiteral("535 5.7.8 refused"), MailFailure::Kind::Permanent, MailFailure::Stage::Login};
    return DeliveryEvent{whats.value(parts[0]), parts[1], failure, At};
}

} // namespace

void TestTrayState::stateFollowsTheNews_data()
{
    // Words are applied in order. toolTip is the final tool tip, messages holds the text of each
    // message signal, and infoLines holds the log-page lines after the tray-state prefix.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("infoLines");

    const QString refusedA = QStringLiteral("送信できません: A: ログインが拒否されました");
    const QString refusedB = QStringLiteral("送信できません: B: ログインが拒否されました");
    QTest::newRow("a mail went out")
        << QStringList{"sent A"} << "Rumbla\n最後の送信: 2026/12/16 09:30:05 (A)" << QStringList() << QStringList();
    // A failed check after a pass tells the refusal once, logs one warning, and keeps the time of
    // the last check in the tool tip.
    QTest::newRow("a check failed")
        << QStringList{"passed A", "failed A"} << "Rumbla\n" + refusedA + "\n最後の確認: 2026/12/16 09:30:05 (A)"
        << QStringList{refusedA} << QStringList{"warning: " + refusedA};
    // One message for the trouble, however many accounts join it; the state ends when each recovered.
    QTest::newRow("two accounts fail, then recover")
        << QStringList{"failed A", "gaveup B", "passed A", "sent B"} << "Rumbla\n最後の送信: 2026/12/16 09:30:05 (B)"
        << QStringList{refusedA} << QStringList{"warning: " + refusedA, "warning: " + refusedB, "no warning"};
    // After "gaveup A" and then "sent B", A's refusal stays in place, and the tool tip shows both
    // the refusal and B's last send.
    QTest::newRow("another account's success does not clear it")
        << QStringList{"gaveup A", "sent B"} << "Rumbla\n" + refusedA + "\n最後の送信: 2026/12/16 09:30:05 (B)"
        << QStringList{refusedA} << QStringList{"warning: " + refusedA};
    // The sources' trouble is a condition of its own, told apart and ended apart.
    const QString cut = QStringLiteral("受信元に接続できません: Wolfx");
    // Each change of the combined warning text logs a new line: A's refusal, then A's refusal and
    // the cut joined by " / ", then the cut alone once A passes.
    QTest::newRow("sources cut off while a check fails")
        << QStringList{"failed A", "sources " + cut, "passed A"} << "Rumbla\n" + cut + "\n最後の確認: 2026/12/16 09:30:05 (A)"
        << QStringList{refusedA, cut}
        << QStringList{"warning: " + refusedA, "warning: " + refusedA + " / " + cut, "warning: " + cut};
    // "sources " with nothing after it hands Sources an empty string, which ends the trouble; the
    // tool tip falls back to the bare name.
    QTest::newRow("sources back")
        << QStringList{"sources " + cut, "sources "} << QString("Rumbla") << QStringList{cut}
        << QStringList{"warning: " + cut, "no warning"};
    // Once a trouble has ended, the same refusal is told again as a new message.
    QTest::newRow("a second trouble is told again")
        << QStringList{"failed A", "passed A", "failed A"} << "Rumbla\n" + refusedA + "\n最後の確認: 2026/12/16 09:30:05 (A)"
        << QStringList{refusedA, refusedA} << QStringList{"warning: " + refusedA, "no warning", "warning: " + refusedA};
}

void TestTrayState::stateFollowsTheNews()
{
    QFETCH(QStringList, words);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, infoLines);

    LogCapture logs;
    TTrayState state(QStringLiteral("Rumbla"));
    QSignalSpy told(&state, &TTrayState::message);
    // Words starting with "sources " go to Sources; mid(8) skips the eight characters of that
    // prefix. All other words become delivery events.
    for (const QString &word : words) {
        if (word.startsWith(QLatin1String("sources ")))
            state.Sources(word.mid(8));
        else
            state.Delivery(::news(word));
    }

    QCOMPARE(state.ToolTip(), toolTip);
    // The warning flag is expected exactly when the tool tip holds a できません line, which every
    // refusal and cut text contains.
    QCOMPARE(state.Warning(), toolTip.contains(QStringLiteral("できません")));
    QStringList shown;
    for (const QList<QVariant> &args : told)
        shown << args[0].toString();
    QCOMPARE(shown, messages);
    QStringList lines;
    // A log-page line without the prefix yields an empty entry, so each row also requires that the
    // tray state is the only writer to the log page.
    for (const QString &line : logs.pageLines)
        lines << line.section(QStringLiteral("-TRumblaMainForm.TrayState:"), 1);
    QCOMPARE(lines, infoLines);
}

void TestTrayState::failedCheckTurnsTheTrayToWarning()
{
    // The test server needs certificates made in a temporary folder before it can start.
    QTemporaryDir certs;
    QVERIFY(SmtpTestServer::makeCertificates(certs.path()));
    SmtpTestServer server(certs.path());
    QVERIFY(server.start());
    // The server's password no longer matches the account's, so the first login check is refused.
    server.setPassword(QStringLiteral("changed-on-the-server"));
    const SavedGlobals saved;
    LogCapture logs;
    TSettings settings;
    TAccount account;
    account.Name = QStringLiteral("中継");
    account.Server = QStringLiteral("127.0.0.1");
    account.Port = server.port();
    account.FromAddress = QStringLiteral("rumbla@example.test");
    account.Auth = true;
    account.AuthPlain = true;
    account.Username = QString::fromLatin1(SmtpTestServer::User);
    account.Password = QString::fromLatin1(SmtpTestServer::Password);
    settings.Accounts = {account};
    settings.AccountIndex = 0;
    // A check every "hour"; the SmtpSettings below shrink that hour to 300 ms and start the first
    // check at once, so refused and passing checks fall well within the 20 s waits.
    settings.CheckHours = 1;
    SaveSettingsFile(ExePath(QStringLiteral("Rumbla.ini")), settings);

    TRumblaProgram program(false);
    SmtpSettings smtp;
    smtp.firstCheckMs = 0;
    smtp.checkHourMs = 300;  // an "hour" of the test
    program.Sender().setSmtpSettings(smtp);
    const QSystemTrayIcon &tray = program.MainForm().TrayIcon();

    const QString refused = QStringLiteral("送信できません: 中継: ログインが拒否されました");
    QTRY_VERIFY_WITH_TIMEOUT(program.TrayState().Warning(), 20000);
    QCOMPARE(tray.toolTip(), "Rumbla\n" + refused);
    // At this point there is exactly one warning line, plus one error line from the settings
    // form's account check carrying the 535 reply.
    QVERIFY(logs.pageLines.filter(QStringLiteral("-TRumblaMainForm.TrayState:warning: ") + refused).size() == 1);
    QCOMPARE(logs.errorLines().filter(QStringLiteral("-TSendMailForm.CheckAccount:中継: ログインが拒否されました (535")).size(), 1);

    // Restoring the password lets the next periodic check pass, which ends the warning.
    server.setPassword(QString::fromLatin1(SmtpTestServer::Password));
    QTRY_VERIFY_WITH_TIMEOUT(!program.TrayState().Warning(), 20000);
    QVERIFY2(tray.toolTip().startsWith(QStringLiteral("Rumbla\n最後の確認: ")), qPrintable(tray.toolTip()));
    QVERIFY(tray.toolTip().endsWith(QStringLiteral(" (中継)")));
    QVERIFY(logs.pageLines.filter(QStringLiteral("-TRumblaMainForm.TrayState:no warning")).size() == 1);
    // The checks only log in: no message reaches the server and no MAIL command is sent.
    QVERIFY(server.messages().isEmpty());
    QVERIFY(!server.commands().contains(QStringLiteral("MAIL")));
}

void TestTrayState::sourcesWarnOnlyAfterTheAlarmTime()
{
    TSourceWatch watch;
    QSignalSpy changed(&watch, &TSourceWatch::troubleChanged);
    QElapsedTimer clock;
    clock.start();
    // A source is ticked but not connected, which starts the alarm; Trouble stays false until its
    // timer fires.
    watch.Update(true, false, 1);
    watch.Update(true, false, 1);  // more news without a connection: the alarm keeps its time
    QVERIFY(!watch.Trouble());
    // wait returns on the first troubleChanged signal, or fails after 5 s.
    QVERIFY(changed.wait(5000));
    QVERIFY(watch.Trouble());
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));  // a coarse timer may fire 5 % early

    watch.Update(true, true, 1);  // one source connected
    QVERIFY(!watch.Trouble());
    watch.Update(true, false, 1);
    watch.Update(false, false, 1);  // nothing ticked any more
    QVERIFY(!watch.Trouble());
    // Exactly two changes: on when the alarm fired, off when a source connected. The later update
    // without a connection, followed by nothing ticked, never raises it again.
    QCOMPARE(changed.size(), 2);
}

// No rumbla-feed beside this test: the ticked source never connects.
void TestTrayState::feederThatCannotRunTurnsTheTrayToWarning()
{
    const SavedGlobals saved;
    LogCapture logs;
    TSettings settings;
    // One live source is ticked with an alarm of one second, so the warning is expected about a
    // second after start.
    settings.Feed.Wolfx = true;
    settings.Feed.AlarmSeconds = 1;
    SaveSettingsFile(ExePath(QStringLiteral("Rumbla.ini")), settings);

    TRumblaProgram program(false);
    const QSystemTrayIcon &tray = program.MainForm().TrayIcon();
    // Right after start the alarm has not yet run out, so there is no warning.
    QVERIFY(!program.TrayState().Warning());
    QTRY_VERIFY_WITH_TIMEOUT(program.TrayState().Warning(), 20000);
    const QString line = QStringLiteral("受信元に接続できません: Wolfx (rumbla-feed が見つかりません)");
    QCOMPARE(tray.toolTip(), "Rumbla\n" + line);
    // One warning line for the whole wait, not one per source update.
    QCOMPARE(logs.pageLines.filter(QStringLiteral("-TRumblaMainForm.TrayState:warning: ") + line).size(), 1);
    // Offscreen there is no tray: the settings window's title tells it.
    QCOMPARE(program.SendMailForm().windowTitle(), "Rumbla - " + line);
}

QTEST_MAIN(TestTrayState)
#include "tst_traystate.moc"
