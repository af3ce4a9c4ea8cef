// Start at login: the XDG autostart entry, its place and its Exec line.
#include "logcapture.h"
#include "platform/autostart.h"
#include "savedenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the text after the first line that starts with "Exec=", so a test can compare the
// command alone. An entry without such a line gives an empty string, which never equals the
// expected text below, because that text is never empty.
QString execLine(const QString &entryText)
{
    for (const QString &line : entryText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

} // namespace

// Each test runs with HOME pointed at a temporary folder and XDG_CONFIG_HOME unset, so the entry
// lands there instead of the real configuration. Both variables are put back after every test.
class AutoStartTest : public QObject
{
    Q_OBJECT

    SavedEnv savedConfig{"XDG_CONFIG_HOME"};
    SavedEnv savedHome{"HOME"};
    QTemporaryDir home;

private slots:
    void init()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    void cleanup()
    {
        savedConfig.restore();
        savedHome.restore();
        // Emptying and recreating the folder keeps the path the QTemporaryDir owns, while no entry
        // from this test is left for the next one.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }

    void entryPath_data()
    {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("expected");
        // HOME in the expected paths is a placeholder, replaced by the temporary home before
        // comparing. An unset or relative XDG_CONFIG_HOME falls back to HOME/.config.
        QTest::newRow("unset") << QString() << "HOME/.config/autostart/org.rumbla.relay.desktop";
        QTest::newRow("absolute") << "/cfg" << "/cfg/autostart/org.rumbla.relay.desktop";
        QTest::newRow("relative is ignored") << "cfg" << "HOME/.config/autostart/org.rumbla.relay.desktop";
    }
    void entryPath()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        // An empty column leaves XDG_CONFIG_HOME unset, as init left it.
        if (!configHome.isEmpty())
            qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
        QCOMPARE(AutoStartEntryPath(), QString(expected).replace(QStringLiteral("HOME"), home.path()));
    }

    void execArgument_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/rumbla" << "/usr/bin/rumbla";
        // A blank forces the whole path into quotes, while a percent sign is doubled even without
        // quotes.
        QTest::newRow("blank") << "/opt/my apps/rumbla" << "\"/opt/my apps/rumbla\"";
        QTest::newRow("japanese") << "/home/太郎/rumbla" << "/home/太郎/rumbla";
        QTest::newRow("percent") << "/opt/100%/rumbla" << "/opt/100%%/rumbla";
        // Inside quotes a dollar sign or quote ends up after two backslashes, and one backslash
        // becomes four: quoting adds one backslash and the string escaping of the entry doubles
        // it.
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/rumbla" << "\"/opt/a\\\\$b\\\\\"c/rumbla\"";
        QTest::newRow("backslash") << "/opt/a\\b/rumbla" << "\"/opt/a\\\\\\\\b/rumbla\"";
    }
    void execArgument()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopExecArgument(path), exec);
        // The written entry must carry the same argument, followed by --autostart, on its Exec
        // line.
        QCOMPARE(execLine(AutoStartEntryText(path)), exec + QStringLiteral(" --autostart"));
    }

    // The entry a desktop reads: valid, and starting the executable given.
    void entryIsValid()
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        LogCapture log;
        const QString executable = QStringLiteral("/opt/my apps/rumbla");
        // A path with a blank checks the quoted form against the validator.
        SetAutoStart(true, executable);
        QProcess validate;
        validate.start(validator, {AutoStartEntryPath()});
        QVERIFY(validate.waitForFinished());
        const QString output = QString::fromUtf8(validate.readAll());
        // A pass needs both exit code 0 and no "error" in the output. The output is printed when
        // the check fails.
        QVERIFY2(validate.exitCode() == 0 && !output.contains(QLatin1String("error")), qPrintable(output));
    }

    void switchWritesAndRemoves()
    {
        LogCapture log;
        // A config folder that does not exist yet, so switching on must create it.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("cfg")).toLocal8Bit());
        QVERIFY(!AutoStartEnabled());
        QVERIFY(SwitchAutoStart(true, QStringLiteral("Test.AutoStart")));
        QVERIFY(AutoStartEnabled());
        QFile entry(AutoStartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        entry.close();
        // The entry names this test's own executable by its absolute path, escaped the same way as
        // in execArgument.
        QCOMPARE(execLine(text), DesktopExecArgument(QCoreApplication::applicationFilePath()) + QStringLiteral(" --autostart"));
        QVERIFY(QDir::isAbsolutePath(QCoreApplication::applicationFilePath()));

        QVERIFY(SwitchAutoStart(true, QStringLiteral("Test.AutoStart")));  // on twice: still one entry
        // The result follows the state after the call: true after switching on, false after
        // switching off, whether or not an entry was there.
        QVERIFY(!SwitchAutoStart(false, QStringLiteral("Test.AutoStart")));
        QVERIFY(!QFile::exists(AutoStartEntryPath()));
        QVERIFY(!SwitchAutoStart(false, QStringLiteral("Test.AutoStart")));  // off twice is no failure
        // No error line across all these calls.
        QVERIFY(log.errorLines().isEmpty());
    }

    void failureIsLoggedAndLeavesItOff()
    {
        LogCapture log;
        // The configuration folder is a file: no autostart folder can be made in it.
        const QString blocker = home.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
        QVERIFY(!SwitchAutoStart(true, QStringLiteral("Test.AutoStart")));
        // Switching on fails and returns false. Exactly one log line carries the tag passed in, so
        // the caller's tag names the failure.
        QCOMPARE(log.count(QStringLiteral("Test.AutoStart")), 1);
    }
};

QTEST_GUILESS_MAIN(AutoStartTest)
#include "tst_autostart.moc"
