#pragma once
#include <QByteArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

// What a finished process left: its exit code (-1 when it did not end normally within
// 30 s) and everything it wrote.
struct ProcessRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program to its end with the event loop going, so that a listener in this process
// can handle and acknowledge what the program posts.
inline ProcessRun RunToEnd(QProcess &process, const QString &program, const QStringList &args,
                           const QByteArray &input = {})
{
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    ProcessRun run;
    if (!finished.wait(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
