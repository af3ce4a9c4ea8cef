#pragma once
#include "uniquefd.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (log-out, service stop, Ctrl+C, a closed terminal) turned into
// a signal of the event loop, so that the program can end as the user would end it. The
// handler only writes to a pipe; everything else runs on the event loop. One instance at a
// time; the default actions come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    UniqueFd m_read;
    UniqueFd m_write;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
