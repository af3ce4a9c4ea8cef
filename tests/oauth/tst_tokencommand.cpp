// The token command of an account: run before each login with sh -c, its first line the token.
#include "oauthfixture.h"
#include "mail/oauthtokens.h"

#include <QTest>
#include <optional>

namespace {

// Words only the commands hold: the log must never show a command's text.
const QString CommandMarker = QStringLiteral("command-Marker-5e1");

// A process that is gone, or a zombie nobody reaps in a container without init.
bool processGone(qint64 pid)
{
    // If the process's stat file cannot be opened, the process counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter comes two characters after the last ')', past the command name and a space.
    // Searching for the last ')' handles names that contain ')'; "Z" marks a zombie.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TokenCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void timeOutKillsTheGroup();
};

// Each row gives a command, the settings file's mode, the expected token, text the failure must
// contain, whether the failure is permanent, and whether the command runs at all.
void TokenCommandTest::runs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QFile::Permissions>("iniMode");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("permanent");
    QTest::addColumn<bool>("ran");
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    // Only the first line is the token, without its \r\n end.
    QTest::newRow("first line") << "printf 'cmd-Token-1\\r\\nsecond\\n'" << own << "cmd-Token-1" << "" << false << true;
    QTest::newRow("no line end") << "printf cmd-Token-1" << own << "cmd-Token-1" << "" << false << true;
    // With exit code 3, the token printed on stdout is dropped. The stderr output of over 3000
    // bytes exercises the 1 KiB limit on what the log keeps.
    QTest::newRow("exit code") << "echo partial-Token; echo why-it-failed >&2; head -c 3000 /dev/zero | tr '\\0' e >&2; exit 3"
                               << own << "" << "exit code 3" << false << true;
    QTest::newRow("no token") << "true" << own << "" << "no token" << false << true;
    // 70000 bytes of output exceed the 64 KiB limit.
    QTest::newRow("too long") << "yes long-Token | head -c 70000" << own << "" << "more than 64 KiB" << false << true;
    // A group-writable settings file stops the command from running at all. This failure is
    // permanent and ranFile stays absent.
    QTest::newRow("file others may write") << "echo cmd-Token-1" << (own | QFile::WriteGroup) << ""
                                           << "Others may change the settings file" << true << false;
}

void TokenCommandTest::runs()
{
    QFETCH(QString, command);
    QFETCH(QFile::Permissions, iniMode);
    QFETCH(QString, token);
    QFETCH(QString, failure);
    QFETCH(bool, permanent);
    QFETCH(bool, ran);
    OAuthFixture f;
    const QString ranFile = f.log.dir.filePath(QStringLiteral("ran"));
    f.account.AuthMethod = TAuthMethod::Command;
    // The wrapper first runs ':' with the marker, which does nothing. It then appends one newline
    // to ranFile for each run, and finally runs the row's command.
    f.account.TokenCommand = QStringLiteral(": %1; echo >> '%2'; %3").arg(CommandMarker, ranFile, command);
    f.save();
    // The mode is set after f.save(), so the file has the row's permissions when the source runs
    // the command.
    QVERIFY(QFile::setPermissions(f.iniPath, iniMode));
    OAuthTokenSource source(f.account, f.iniPath, FakeOAuthServer::quickSettings(), f.store());

    // Run before each login, never kept.
    for (int login = 1; login <= 2; ++login) {
        const AccessToken answer = TokenFrom(source);
        QCOMPARE(answer.token, token);
        QVERIFY2(answer.failure.text.contains(failure), qPrintable(answer.failure.text));
        if (!failure.isEmpty())
            QCOMPARE(answer.failure.kind, permanent ? MailFailure::Kind::Permanent : MailFailure::Kind::Transient);
        QFile runs(ranFile);
        // The newlines in ranFile count the runs: one per login, or none when the file mode blocks
        // the command.
        QCOMPARE(runs.open(QIODevice::ReadOnly) ? runs.readAll().count('\n') : 0, ran ? login : 0);
    }

    const QStringList errors = ErrorLogLines();
    // A failing row logs one error per login, two in all, each under the OAuthToken label.
    QCOMPARE(errors.size(), failure.isEmpty() ? 0 : 2);
    QCOMPARE(f.log.count(QStringLiteral("TSendMailForm.OAuthToken")), errors.size());
    for (const QString &line : errors) {
        QVERIFY(line.contains(failure));
        QVERIFY(!line.contains(CommandMarker));
        // At most 1 KiB of its standard error.
        QVERIFY2(line.size() < 1024 + 200, qPrintable(QString::number(line.size())));
    }
    if (QTest::currentDataTag() == QLatin1String("exit code")) {
        // The log line keeps the start of stderr and none of stdout.
        QVERIFY(errors[0].contains(QStringLiteral("why-it-failed eeee")));
        QVERIFY(!errors[0].contains(QStringLiteral("partial-Token")));
    }
    QVERIFY(f.secretsKept({QStringLiteral("cmd-Token-1"), QStringLiteral("long-Token"), CommandMarker}));
}

// What the command started goes with it at the time limit.
void TokenCommandTest::timeOutKillsTheGroup()
{
    OAuthFixture f;
    const QString pidFile = f.log.dir.filePath(QStringLiteral("child"));
    f.account.AuthMethod = TAuthMethod::Command;
    // The shell writes the pid of a background sleep to pidFile and waits for it. The time limit
    // must stop everything long before the 60 s sleep ends.
    f.account.TokenCommand = QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pidFile);
    f.save();
    OAuthTokenSource source(f.account, f.iniPath, FakeOAuthServer::quickSettings(), f.store());

    const AccessToken answer = TokenFrom(source);
    QVERIFY(answer.token.isEmpty());
    QVERIFY2(answer.failure.text.contains(QStringLiteral("did not end within 1.5 s")), qPrintable(answer.failure.text));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    QVERIFY(child > 0);
    // The background sleep must die as well as the shell, so the timeout kills the whole process
    // group. QTRY_VERIFY polls until it has.
    QTRY_VERIFY(processGone(child));
    QCOMPARE(f.log.count(QStringLiteral("TSendMailForm.OAuthToken")), 1);
}

QTEST_GUILESS_MAIN(TokenCommandTest)
#include "tst_tokencommand.moc"
