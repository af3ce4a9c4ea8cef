/*
 * Checks RuntimeDir(), which returns the folder named by XDG_RUNTIME_DIR only when it is a real
 * folder of the own user with no group or other bits set, creates a missing one with mode 0700,
 * and falls back to a folder under /tmp when the variable is unset or relative. A refused path
 * gives an empty string and exactly one log line tagged "RuntimeDir". Every test writes the
 * variable itself, so cleanup() puts the saved value back and init() empties the captured lines so
 * each row counts only its own.
 */
#include "logcapture.h"
#include "savedenv.h"

#include "platform/runtimedir.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestRuntimeDir : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_log.pageLines.clear(); }
    void cleanup() { m_runtimeDir.restore(); }
    void folderMustBeOwnAndPrivate_data();
    void folderMustBeOwnAndPrivate();
    void missingFolderIsCreatedPrivate();
    void fallbackWithoutUsableVariable_data();
    void fallbackWithoutUsableVariable();

private:
    // Restored after every row by cleanup(), because each test overwrites or unsets the variable.
    const SavedEnv m_runtimeDir{"XDG_RUNTIME_DIR"};
    LogCapture m_log;
};

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    // Masks with 07777 so setuid, setgid and sticky bits count too, and returns -1 when lstat
    // fails; lstat reports a symlink's own mode, not its target's.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

void TestRuntimeDir::folderMustBeOwnAndPrivate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("accepted");
    // Only the first row is accepted: any group or other bit, another owner, a plain file or a
    // link is refused, even a link whose target is itself private.
    QTest::newRow("private folder") << "folder" << 0700 << false << true;
    QTest::newRow("group may read") << "folder" << 0750 << false << false;
    QTest::newRow("others may enter") << "folder" << 0701 << false << false;
    QTest::newRow("another user's folder") << "folder" << 0700 << true << false;
    QTest::newRow("plain file") << "file" << 0600 << false << false;
    QTest::newRow("link to a private folder") << "link" << 0700 << false << false;
}

void TestRuntimeDir::folderMustBeOwnAndPrivate()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, foreign);
    QFETCH(bool, accepted);

    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("runtime"));
    const QByteArray file = QFile::encodeName(path);
    if (kind == QLatin1String("folder")) {
        QVERIFY(::mkdir(file.constData(), 0700) == 0);
    } else if (kind == QLatin1String("file")) {
        QFile plain(path);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        const QByteArray target = QFile::encodeName(base.filePath(QStringLiteral("target")));
        QVERIFY(::mkdir(target.constData(), 0700) == 0);
        QVERIFY(::symlink(target.constData(), file.constData()) == 0);
    }
    // chmod follows a symlink, so the link case skips it; its target was already made 0700.
    if (kind != QLatin1String("link"))
        QVERIFY(::chmod(file.constData(), mode_t(mode)) == 0);
    // Giving the path away only works as root, so without it the row is skipped rather than
    // failed.
    if (foreign && ::chown(file.constData(), 65534, 65534) != 0)
        QSKIP("needs root to give the folder to another user");

    qputenv("XDG_RUNTIME_DIR", file);
    // An accepted row returns the path unchanged and logs nothing; a refused one returns an empty
    // string and logs once.
    QCOMPARE(RuntimeDir(), accepted ? path : QString());
    QCOMPARE(m_log.count(QStringLiteral("RuntimeDir")), accepted ? 0 : 1);
}

void TestRuntimeDir::missingFolderIsCreatedPrivate()
{
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("new"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    QCOMPARE(RuntimeDir(), path);
    // The created folder must be exactly 0700, not merely reachable.
    QCOMPARE(modeOf(path), 0700);
}

void TestRuntimeDir::fallbackWithoutUsableVariable_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("relative path") << QByteArray("relative/runtime");
}

void TestRuntimeDir::fallbackWithoutUsableVariable()
{
    QFETCH(QByteArray, variable);
    if (variable.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", variable);
    // The fallback is named after the effective uid, e.g. euid 1000 gives /tmp/rumbla-1000, and it
    // must be created private too.
    const QString expected = QStringLiteral("/tmp/rumbla-%1").arg(geteuid());
    QCOMPARE(RuntimeDir(), expected);
    QCOMPARE(modeOf(expected), 0700);
}

QTEST_MAIN(TestRuntimeDir)

#include "tst_runtimedir.moc"
