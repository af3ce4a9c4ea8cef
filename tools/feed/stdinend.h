#pragma once
#include <QObject>

#include <memory>

class QSocketNotifier;

// Notices the end of standard input: a program that started the feeder with a pipe as its
// input has gone, however it went. What arrives on the pipe is read and dropped.
class StdinEnd : public QObject
{
    Q_OBJECT
public:
    explicit StdinEnd(QObject *parent = nullptr);
    ~StdinEnd() override;

signals:
    void reached();

private:
    void readable();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
