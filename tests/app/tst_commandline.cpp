// The real rumbla binary driven from its command line.
#include "fakeoauthserver.h"
#include "processrun.h"
#include "common/inifile.h"
#include "common/globals.h"
#include "platform/companionpost.h"
#include "platform/instanceguard.h"
#include "platform/companionmessages.h"
#include "platform/companionsocket.h"
#include "settingsfile/settingsfile.h"
#include "settingsfile/storedpassword.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs the copied binary as a separate process for each case; QtTest calls initTestCase first and
// then the slots in the order declared, so each case sees the settings folder as the earlier cases
// left it.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printsAndEndsWithoutDisplay_data();
    void printsAndEndsWithoutDisplay();
    void unknownOptionIsAUsageError_data();
    void unknownOptionIsAUsageError();
    void scramblesPasswordFromInput_data();
    void scramblesPasswordFromInput();
    void secondStartShowsTheRunningInstance();
    void secondStartThatCannotReachTheFirstSaysSo();
    void signIn_data();
    void signIn();

private:
    // Holds the copied binary; the program writes Rumbla.ini and RumblaError.log beside it, and
    // the tests read and check both there.
    QTemporaryDir m_dir;
    QTemporaryDir m_logDir;  // for what this process logs itself
    // Full path of the copy inside m_dir, set by initTestCase and run by every case.
    QString m_rumbla;
};

void TestCommandLine::initTestCase()
{
    // A private copy, so that the program keeps its settings and logs in a folder of the test.
    QVERIFY(m_dir.isValid() && m_logDir.isValid());
    // ExeDir comes from common/globals.h; pointing it at m_logDir sends this test process's own
    // logging there and keeps it out of m_dir, where the binary's log is read.
    ExeDir = m_logDir.path();
    m_rumbla = m_dir.filePath(QStringLiteral("rumbla"));
    // QFile::copy does not overwrite, which is fine here because m_dir is new; a failed copy stops
    // the whole run at once.
    QVERIFY(QFile::copy(QStringLiteral(RUMBLA_BIN), m_rumbla));
}

void TestCommandLine::printsAndEndsWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");
    // Only substring checks: the help text must mention each of these options and the Password=
    // text, in any order and with any other text around them.
    QTest::newRow("help") << QStringLiteral("--help")
                          << QStringList{"Usage: rumbla", "--debug", "--headless", "--autostart", "--scramble-password",
                                         "--version", "Password="};
    // The trailing newline in the expected text makes the version line end right after the number.
    QTest::newRow("version") << QStringLiteral("--version") << QStringList{"rumbla 1.0.0\n"};
    QTest::newRow("-h") << QStringLiteral("-h") << QStringList{"Usage: rumbla", "-h, --help"};
    QTest::newRow("-v") << QStringLiteral("-v") << QStringList{"rumbla 1.0.0\n"};
    // Split on spaces into three arguments: --version still prints and ends the program after
    // start options, so nothing starts and no settings file appears.
    QTest::newRow("after start options") << QStringLiteral("--headless --debug --version")
                                         << QStringList{"rumbla 1.0.0\n"};
}

// An unknown option starts nothing: no instance, no settings file, one line of usage error.
void TestCommandLine::unknownOptionIsAUsageError_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << QStringLiteral("--bogus") << QStringLiteral("--bogus");
    QTest::newRow("short") << QStringLiteral("-x") << QStringLiteral("-x");
    QTest::newRow("a lone dash") << QStringLiteral("-") << QStringLiteral("-");
    QTest::newRow("after a start option") << QStringLiteral("--headless --bogus") << QStringLiteral("--bogus");
    QTest::newRow("before help") << QStringLiteral("-x --help") << QStringLiteral("-x");
}

void TestCommandLine::unknownOptionIsAUsageError()
{
    QFETCH(QString, arguments);
    QFETCH(QString, option);
    QProcess process;
    // Arguments are split on single spaces, so "-" is passed as one lone dash and "-x --help" as
    // two arguments, where the unknown one is reported and help is never printed.
    const ProcessRun run = RunToEnd(process, m_rumbla, arguments.split(QLatin1Char(' ')));
    // Exit code 2 marks a usage error, apart from 0 for printed output and 1 for the refusals seen
    // in the later cases.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QStringLiteral("rumbla: unknown option \"%1\" (see rumbla --help)\n").arg(option).toUtf8());
    // No settings file shows that the program ended before it created any settings.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Rumbla.ini"))));
}

void TestCommandLine::printsAndEndsWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expected);
    // Without any display a program that opened a window would abort instead.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these three leaves Qt with no chosen platform plugin and no display to connect to.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    const ProcessRun run = RunToEnd(process, m_rumbla, option.split(QLatin1Char(' ')));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    for (const QString &text : expected)
        QVERIFY2(run.out.contains(text.toUtf8()), qPrintable(text));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Rumbla.ini"))));
}

void TestCommandLine::scramblesPasswordFromInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QByteArray("s3cret pass\n") << QStringLiteral("s3cret pass");
    QTest::newRow("CR LF, no more lines read") << QByteArray("abc\r\nsecond\n") << QStringLiteral("abc");
    QTest::newRow("Japanese") << QStringLiteral("パスワード\n").toUtf8() << QStringLiteral("パスワード");
    QTest::newRow("no line end") << QByteArray("last") << QStringLiteral("last");
}

void TestCommandLine::scramblesPasswordFromInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QProcess process;
    // The input bytes go to standard input; the CR LF row shows that the carriage return is
    // dropped and later lines are never read, and the last row shows that the end of input also
    // ends the line.
    const ProcessRun run = RunToEnd(process, m_rumbla, {QStringLiteral("--scramble-password")}, input);
    QCOMPARE(run.exitCode, 0);
    // Exactly one line comes out, ending in a newline.
    QVERIFY(run.out.endsWith('\n') && run.out.count('\n') == 1);
    const QString stored = QString::fromLatin1(run.out.trimmed());
    // Not empty and not the password itself, so the output is a scrambled form rather than an
    // echo.
    QVERIFY(!stored.isEmpty() && stored != password);
    // PasswordFromStored must give back the exact password, Japanese included, so the command line
    // and the settings code agree on the stored format.
    QCOMPARE(PasswordFromStored(stored), password);
}

void TestCommandLine::secondStartShowsTheRunningInstance()
{
    QProcess first;
    // Started with no arguments; the scope guard kills it if a check fails early, so no instance
    // is left running into the next cases.
    first.start(m_rumbla, {});
    auto killFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    // The socket file appearing is the sign that the first instance is ready; without this wait
    // the second start could find no one to show.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CompanionSocketPath()), 20000);

    QProcess second;
    // A plain second start asks the first instance to show its settings window and then ends with
    // 0.
    const ProcessRun shown = RunToEnd(second, m_rumbla, {});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(shown.out, QByteArray("Rumbla is already running; its settings window has been shown.\n"));

    // --debug runs beside it: the socket stays the first one's, which the debug instance logs.
    QProcess debug;
    debug.start(m_rumbla, {QStringLiteral("--debug")});
    // Reads the log the binary writes beside its copy; an empty array while the file does not
    // exist yet keeps the retry loop going.
    const auto errorLog = [this] {
        QFile log(m_dir.filePath(QStringLiteral("RumblaError.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(errorLog().contains("CompanionListener.Listen"), 20000);
    // Still running after it has logged that line, so --debug is not turned away by the running
    // instance.
    QCOMPARE(debug.state(), QProcess::Running);
    debug.kill();
    QVERIFY(debug.waitForFinished(10000));

    // Asks the first instance to end; it must then exit normally with code 0.
    QVERIFY(PostCompanionMessage(CompanionMessage::CloseNow, 0, 0));
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    // Dismissed only once the first instance has ended, so the guard does not kill a finished
    // process.
    killFirst.dismiss();
}

void TestCommandLine::secondStartThatCannotReachTheFirstSaysSo()
{
    // An instance that holds the guard but does not listen (yet).
    InstanceGuard running;
    // acquire(false) takes the guard from inside this test process, without any listening socket
    // behind it.
    QVERIFY(running.acquire(false));
    QProcess second;
    const ProcessRun run = RunToEnd(second, m_rumbla, {});
    // Exit code 1 with a single line on standard error, unlike the 0 and the standard-output
    // message when the first instance answers.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("Rumbla is already running, but") && run.err.count('\n') == 1, run.err.constData());
}

void TestCommandLine::signIn_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("relayRuns");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("signedIn");  // the account that got the new refresh token; -1 none
    // Accounts by index: 0 is Office, and 1 and 2 are the two Twin entries, which are named by
    // three-digit indexes such as 002; only the rows that succeed store a token.
    QTest::newRow("name") << "Office" << false << 0 << "Open https://example.com/device and enter the code WDJB-MJHT" << 0;
    QTest::newRow("index of a repeated name") << "002" << false << 0 << "Signed in." << 2;
    // An ambiguous name fails with 1 and lists the indexes of both matches.
    QTest::newRow("repeated name") << "Twin" << false << 1 << "give the index of one of them (001, 002)" << -1;
    QTest::newRow("no such account") << "Nobody" << false << 1 << "No account is named \"Nobody\"" << -1;
    QTest::newRow("relay runs") << "Office" << true << 1 << "stop the relay first" << -1;
    // An empty word is still passed as an argument, yet it counts as no account and is a usage
    // error with 2.
    QTest::newRow("no account given") << "" << false << 2 << "--sign-in needs an account" << -1;
}

// The device sign-in from a terminal, against a token endpoint on 127.0.0.1.
void TestCommandLine::signIn()
{
    QFETCH(QString, word);
    QFETCH(bool, relayRuns);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(int, signedIn);
    FakeOAuthServer server;
    QVERIFY(server.start());
    const QString newRefresh = QStringLiteral("cli-Refresh-40be");
    // The server is set to answer the device flow first with a pending answer and then with
    // success, handing out newRefresh.
    server.configure({{"device_script", QJsonArray{"authorization_pending", "ok"}}, {"refresh_token", newRefresh}});
    const QString ini = m_dir.filePath(QStringLiteral("Rumbla.ini"));
    // Removing the settings file afterwards matters, because other cases check that Rumbla.ini
    // does not exist in m_dir.
    auto removeIni = qScopeGuard([&ini] { QFile::remove(ini); });
    TSettings settings;
    // The twins are two users: one sign-in is kept for both sections of the same one.
    const QStringList names = {"Office", "Twin", "Twin"};
    // Each account points at the fake server's token and device URLs; the usernames user0 to user2
    // keep the two Twins distinct users.
    for (int i = 0; i < names.size(); ++i) {
        TAccount a;
        a.Name = names[i];
        a.Username = QStringLiteral("user%1@example.com").arg(i);
        a.AuthMethod = TAuthMethod::Browser;
        a.OAuthProvider = QStringLiteral("custom");
        a.OAuthClientId = QString::fromLatin1(FakeOAuthServer::ClientId);
        a.OAuthClientSecret = QString::fromLatin1(FakeOAuthServer::ClientSecret);
        a.OAuthTokenUrl = server.url(QStringLiteral("/token"));
        a.OAuthDeviceUrl = server.url(QStringLiteral("/device"));
        settings.Accounts.append(a);
    }
    // Written before the binary runs, because the binary reads its accounts from this file.
    SaveSettingsFile(ini, settings);

    InstanceGuard relay;
    // Holding the guard here makes the binary see a running relay, beside which it must refuse to
    // sign in.
    if (relayRuns)
        QVERIFY(relay.acquire(false));
    QProcess process;
    const ProcessRun run = RunToEnd(process, m_rumbla, {QStringLiteral("--sign-in"), word});
    QCOMPARE(run.exitCode, exitCode);
    // The expected text may come on either stream, so both are searched together.
    QVERIFY2((run.out + run.err).contains(said.toUtf8()), (run.out + run.err).constData());
    const TSettings after = ReadSettings(TMemIniFile(ini));
    // Read back after the run: only the account at signedIn carries newRefresh and every other one
    // stays empty; -1 leaves all of them empty.
    for (int i = 0; i < after.Accounts.size(); ++i)
        QCOMPARE(after.Accounts[i].OAuthRefreshToken, i == signedIn ? newRefresh : QString());
    // The token must be saved but never printed.
    QVERIFY(!(run.out + run.err).contains(newRefresh.toUtf8()));
}

// Runs the cases under a QCoreApplication, so the test process itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
