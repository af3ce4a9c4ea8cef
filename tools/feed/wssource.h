#pragma once
#include "livesource.h"

// --ws URL: each text or binary message is one XML telegram (UTF-8). No envelope, no
// login; a WebSocket ping frame tests a silent link.
class WebSocketSource : public LiveSource
{
    Q_OBJECT
public:
    WebSocketSource(const QUrl &url, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent = nullptr);

protected:
    void prepare() override;
    void received(const QByteArray &frame) override;
    void ping() override;

private:
    const QUrl m_url;
};
