#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QProcess;

// What one run of a token command left.
struct CommandToken
{
    QString token;          // the first line of its output; empty when it failed
    QString failure;        // why it failed; never the command's text
    bool permanent = false; // the settings file's rights stop it: another run fails the same way
    QByteArray errorText;   // the start of its standard error, at most 1 KiB
};

// Runs a token command once with sh -c, in a process group of its own, without blocking the
// event loop. It runs only while the settings file at settingsPath belongs to the user and
// nobody else may write it. More than limitMs, or more than 64 KiB of output, kills the whole
// group. done is called once, always from the event loop; the run deletes itself after it.
// Destroying the run before that kills the group and calls nothing.
class TokenCommandRun : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype OutputLimit = 64 * 1024;
    static constexpr qsizetype ErrorTextLimit = 1024;

    TokenCommandRun(const QString &command, const QString &settingsPath, int limitMs,
                    std::function<void(const CommandToken &)> done, QObject *parent = nullptr);
    ~TokenCommandRun() override;

private:
    void readOutput();
    void readErrors();
    void end(CommandToken result);
    void killGroup();

    QProcess *FProcess;
    std::function<void(const CommandToken &)> FDone;
    QByteArray FOutput;
    QByteArray FErrors;
    bool FEnded = false;
};
