#pragma once
#include "livesource.h"

// Wolfx Open API (JMA EEW): heartbeats and pongs only show the link is alive. After each
// connection the latest report is asked for (query_jmaeew), so that one issued while the
// link was down still reaches the user if it is new and recent.
class WolfxSource : public LiveSource
{
    Q_OBJECT
public:
    WolfxSource(const QUrl &url, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent = nullptr);

protected:
    void prepare() override;
    void opened() override;
    void received(const QByteArray &frame) override;
    void ping() override;

private:
    const QUrl m_url;
    bool m_asked = false;  // the next report answers query_jmaeew
};
