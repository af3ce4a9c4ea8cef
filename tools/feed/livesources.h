#pragma once
#include "feedoptions.h"
#include "livesource.h"
#include "sourceboard.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class Feeder;

// Every source of a live run (--source, --ws) and how the run ends: at a termination
// signal each connection is closed properly, within a bound; when every source has
// stopped for good (--ws never does), the run ends with ExitSourcesStopped.
class LiveSources : public QObject
{
    Q_OBJECT
public:
    LiveSources(const FeedOptions &options, Feeder &feeder, QObject *parent = nullptr);
    ~LiveSources() override;

    void start();
    void finish();

signals:
    void ended(int exitCode);

private:
    void oneStopped();
    void oneFinished();

    SourceBoard m_board;
    std::vector<std::unique_ptr<LiveSource>> m_sources;
    QTimer m_finishBound;
    size_t m_stopped = 0;
    size_t m_finished = 0;
};
