/*
 * Tests the guard that lets only one normal instance run, by starting the helper executable in
 * guard mode and reading whether it answers "running" or "refused". A debug start is allowed
 * beside a normal one and holds a share of its own, so a normal start stays refused until every
 * holder is killed. A runtime folder others can read makes each guard log a RuntimeDir line and
 * run unguarded.
 */
#include "logcapture.h"
#include "savedenv.h"

#include "platform/instanceguard.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <sys/stat.h>

class TestInstanceGuard : public QObject
{
    Q_OBJECT
private slots:
    void secondNormalStartEndsUntilTheFirstIsKilled();
    void unusableRuntimeFolderRunsUnguarded();

private:
    LogCapture m_log;
};

namespace {

// Starts the helper that takes the guard; returns it with what it answered.
std::unique_ptr<QProcess> start(const char *mode, QByteArray *answer)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(PLATFORM_HELPER), {QStringLiteral("guard"), QString::fromLatin1(mode)});
    // answer is left untouched when nothing arrives within ten seconds.
    if (process->waitForReadyRead(10000))
        *answer = process->readLine().trimmed();
    return process;
}

void killAndReap(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

void TestInstanceGuard::secondNormalStartEndsUntilTheFirstIsKilled()
{
    QByteArray answer;
    const auto first = start("normal", &answer);
    QCOMPARE(answer, QByteArray("running"));

    const auto second = start("normal", &answer);
    QCOMPARE(answer, QByteArray("refused"));
    // A refused helper exits by itself with code 0 instead of waiting.
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    const auto debug = start("debug", &answer);
    QCOMPARE(answer, QByteArray("running"));

    // A killed instance releases its share; the debug instance still holds one.
    killAndReap(*first);
    const auto whileDebugRuns = start("normal", &answer);
    QCOMPARE(answer, QByteArray("refused"));

    killAndReap(*debug);
    const auto afterKills = start("normal", &answer);
    QCOMPARE(answer, QByteArray("running"));
}

void TestInstanceGuard::unusableRuntimeFolderRunsUnguarded()
{
    const SavedEnv runtimeDir("XDG_RUNTIME_DIR");
    QTemporaryDir open;
    // 0755 lets other users read the folder, which the guard treats as unusable.
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));

    InstanceGuard first;
    InstanceGuard second;
    QVERIFY(first.acquire(false));
    QVERIFY(second.acquire(false));
    // One RuntimeDir line per acquire, and both instances run.
    QCOMPARE(m_log.count(QStringLiteral("RuntimeDir")), 2);
}

QTEST_MAIN(TestInstanceGuard)

#include "tst_instanceguard.moc"
