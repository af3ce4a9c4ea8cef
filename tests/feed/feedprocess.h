#pragma once
#include <QProcess>
#include <QStringList>

// rumbla-feed run as a child process in Japan time, its output gathered line by line
// as it comes.
class FeedProcess : public QObject
{
    Q_OBJECT
public:
    explicit FeedProcess(QObject *parent = nullptr);
    ~FeedProcess() override;

    void start(const QStringList &arguments);
    // Runs to the end with nothing on standard input; the exit code, or -1 on a crash.
    int run(const QStringList &arguments);

    QProcess &process() { return m_process; }
    const QStringList &out() const { return m_out; }
    const QStringList &err() const { return m_err; }
    // Whether some line of standard error contains `text`.
    bool told(const QString &text) const;

private:
    QProcess m_process;
    QStringList m_out;
    QStringList m_err;
    QByteArray m_outRest;
    QByteArray m_errRest;
};

// Standard place of the tests: central Tokyo.
QStringList FeedPlaceArguments();

// The report line without item 5 (the time it was read), which no test can know.
QString WithoutReadTime(const QString &line);
