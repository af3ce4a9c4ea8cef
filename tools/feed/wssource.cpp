/*
 * Opens its URL, forwards each frame unchanged as a JMA XML telegram, and tests silence with a
 * WebSocket ping frame.
 */
#include "wssource.h"

WebSocketSource::WebSocketSource(const QUrl &url, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent)
    : LiveSource(QStringLiteral("ws"), feeder, board, silenceSeconds, parent), m_url(url)
{
}

void WebSocketSource::prepare()
{
    open(m_url);
}

void WebSocketSource::received(const QByteArray &frame)
{
    forward(TelegramFormat::JmaXml, frame);
}

void WebSocketSource::ping()
{
    pingFrame();
}
