/*
 * Builds one LiveSource per --source name, plus a WebSocketSource when --ws is given, all sharing
 * one SourceBoard, and turns their signals into one exit code. Each source that stops for good is
 * counted, and once every source has, ended carries ExitSourcesStopped. finish asks every source
 * to close. It emits ended(ExitAllForwarded) when all have finished or when the 1500 ms bound runs
 * out.
 */
#include "livesources.h"
#include "dmdatasource.h"
#include "feeder.h"
#include "p2pquakesource.h"
#include "wolfxsource.h"
#include "wssource.h"

namespace {

// A termination must end the program within 2 s, answers or not.
constexpr int FinishWithinMs = 1500;

} // namespace

LiveSources::LiveSources(const FeedOptions &o, Feeder &feeder, QObject *parent)
    : QObject(parent), m_board(o.StatusFile)
{
    for (const QString &name : o.Sources) {
        // Any name other than dmdata or wolfx builds a P2PQuakeSource.
        if (name == QLatin1String("dmdata"))
            m_sources.push_back(std::make_unique<DmdataSource>(o.Dmdata, feeder, m_board, o.SilenceSeconds));
        else if (name == QLatin1String("wolfx"))
            m_sources.push_back(std::make_unique<WolfxSource>(o.WolfxUrl, feeder, m_board, o.SilenceSeconds));
        else
            m_sources.push_back(
                std::make_unique<P2PQuakeSource>(o.P2PQuakeUrl, o.P2PQuakeApi, feeder, m_board, o.SilenceSeconds));
    }
    if (!o.Url.isEmpty())
        m_sources.push_back(std::make_unique<WebSocketSource>(o.Url, feeder, m_board, o.SilenceSeconds));
    for (const auto &source : m_sources) {
        connect(source.get(), &LiveSource::stoppedForGood, this, &LiveSources::oneStopped);
        connect(source.get(), &LiveSource::finished, this, &LiveSources::oneFinished);
    }
    m_finishBound.setSingleShot(true);
    connect(&m_finishBound, &QTimer::timeout, this, [this] { emit ended(ExitAllForwarded); });
}

LiveSources::~LiveSources() = default;

void LiveSources::start()
{
    for (const auto &source : m_sources)
        source->start();
}

void LiveSources::finish()
{
    // A second termination while the bound runs is ignored.
    if (m_finishBound.isActive())
        return;
    m_finishBound.start(FinishWithinMs);
    // The count restarts so only finishes from this shutdown are counted.
    m_finished = 0;
    // With no sources, a single oneFinished call meets the count at once (1 >= 0).
    if (m_sources.empty())
        return oneFinished();
    for (const auto &source : m_sources)
        source->finish();
}

void LiveSources::oneStopped()
{
    if (++m_stopped == m_sources.size())
        emit ended(ExitSourcesStopped);
}

void LiveSources::oneFinished()
{
    if (++m_finished >= m_sources.size())
        emit ended(ExitAllForwarded);
}
