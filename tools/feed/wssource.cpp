#include "wssource.h"
#include "feeder.h"
#include "tell.h"

namespace {

constexpr int LongestPauseSeconds = 60;

} // namespace

WebSocketSource::WebSocketSource(const QUrl &url, Feeder &feeder, QObject *parent)
    : QObject(parent), m_url(url), m_feeder(feeder)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &WebSocketSource::start);
    connect(&m_socket, &QWebSocket::connected, this, [this] { Contained(m_url.toString(), [this] { onConnected(); }); });
    connect(&m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        Contained(m_url.toString(), [&] { onStateChanged(state); });
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { Contained(m_url.toString(), [&] { take(message.toUtf8()); }); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { Contained(m_url.toString(), [&] { take(message); }); });
}

void WebSocketSource::start()
{
    m_socket.open(m_url);
}

void WebSocketSource::onConnected()
{
    Tell(QStringLiteral("connected to %1").arg(m_url.toString()));
    m_up = true;
    m_pauseSeconds = 1;
}

void WebSocketSource::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState || m_retry.isActive())
        return;
    const QString why = m_socket.errorString().isEmpty() ? QStringLiteral("closed") : m_socket.errorString();
    Tell(QStringLiteral("%1 %2 (%3); trying again in %4 s")
             .arg(m_url.toString(), m_up ? QStringLiteral("lost") : QStringLiteral("not reached"), why)
             .arg(m_pauseSeconds));
    m_up = false;
    m_retry.start(m_pauseSeconds * 1000);
    m_pauseSeconds = qMin(m_pauseSeconds * 2, LongestPauseSeconds);
}

void WebSocketSource::take(const QByteArray &message)
{
    m_feeder.take(QStringLiteral("message %1 from %2").arg(++m_messages).arg(m_url.toString()), message);
}
