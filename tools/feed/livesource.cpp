/*
 * Runs one service's WebSocket connection and keeps it alive. attempt marks the source connecting
 * and asks the subclass to prepare, which calls open. Every frame or pong restarts the silence
 * timer; a first silence sends the service's ping, and a further third of the silence time without
 * a frame drops the link. drop feeds how long the link stood into the backoff, tears the socket
 * down and arms the retry timer, whose timeout runs attempt again. finish sets m_ending so later
 * socket events neither drop nor retry, then waits for both the close and the subclass's last
 * step.
 */
#include "livesource.h"
#include "feeder.h"
#include "tell.h"

#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace {

constexpr quint64 LargestFrame = 1024 * 1024;

// Prefers the peer's close reason, then a socket error, and falls back to the bare close code.
QString ClosedWhy(const QWebSocket &socket)
{
    if (!socket.closeReason().isEmpty())
        return QStringLiteral("%1 (close code %2)").arg(socket.closeReason()).arg(int(socket.closeCode()));
    if (socket.error() != QAbstractSocket::UnknownSocketError)
        return socket.errorString();
    return QStringLiteral("closed (close code %1)").arg(int(socket.closeCode()));
}

} // namespace

QString ShownUrl(const QUrl &url)
{
    // Only scheme, host, port and path remain.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

LiveSource::LiveSource(const QString &name, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent)
    : QObject(parent), m_feeder(feeder), m_board(board), m_name(name), m_silenceMs(silenceSeconds * 1000)
{
    m_retry.setSingleShot(true);
    m_silence.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { Contained(m_name, [this] { attempt(); }); });
    connect(&m_silence, &QTimer::timeout, this, [this] { Contained(m_name, [this] { onSilence(); }); });
}

LiveSource::~LiveSource()
{
    tearDown();
}

void LiveSource::start()
{
    attempt();
}

void LiveSource::attempt()
{
    m_board.change(m_name, LinkState::Connecting, QStringLiteral("connecting"));
    prepare();
}

void LiveSource::open(const QUrl &url, const QStringList &protocols)
{
    // Any earlier socket is torn down first, so this source holds at most one socket.
    tearDown();
    m_url = url;
    m_socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_socket.get();
    socket->setMaxAllowedIncomingFrameSize(LargestFrame);
    socket->setMaxAllowedIncomingMessageSize(LargestFrame);
    connect(socket, &QWebSocket::connected, this, [this] { Contained(m_name, [this] { onConnected(); }); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        Contained(m_name, [&] {
            onFrame();
            received(text.toUtf8());
        });
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        Contained(m_name, [&] {
            onFrame();
            received(bytes);
        });
    });
    connect(socket, &QWebSocket::pong, this, [this] { Contained(m_name, [this] { onFrame(); }); });
    connect(socket, &QWebSocket::aboutToClose, this, [this] { Contained(m_name, [this] { onAboutToClose(); }); });
    connect(socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // Only the move to Unconnected matters, and not once finish has begun, so a close at the
        // program's end is never taken as a lost link to retry.
        if (state != QAbstractSocket::UnconnectedState || m_ending)
            return;
        Contained(m_name, [this] { drop(ClosedWhy(*m_socket)); });
    });
    // Until the handshake is done the silence time bounds it.
    m_pinged = true;
    m_silence.start(m_silenceMs);
    QWebSocketHandshakeOptions options;
    options.setSubprotocols(protocols);
    socket->open(url, options);
}

void LiveSource::onConnected()
{
    // m_stood becomes valid only here, which is how drop tells a lost connection from one never
    // reached.
    m_stood.start();
    m_board.change(m_name, LinkState::Connected, QStringLiteral("connected to ") + shown());
    // The handshake counts as a frame: m_pinged clears and the silence timer restarts.
    onFrame();
    opened();
}

void LiveSource::onFrame()
{
    m_board.frame(m_name);
    m_pinged = false;
    m_silence.start(m_silenceMs);
}

void LiveSource::onSilence()
{
    if (!m_socket)
        return;
    // Still handshaking after the silence time, so the connection is given up.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return drop(QStringLiteral("no handshake within %1 s").arg(m_silenceMs / 1000));
    if (m_pinged)
        return drop(QStringLiteral("silent for %1 s, ping unanswered").arg((m_silenceMs + m_silenceMs / 3) / 1000));
    m_pinged = true;
    // Any frame that answers, a pong included, goes through onFrame, which clears m_pinged and
    // restarts the full silence time.
    m_silence.start(m_silenceMs / 3);
    ping();
}

void LiveSource::onAboutToClose()
{
    // Qt closes a connection itself when a frame is over the limit; drop it at once, before
    // the rest of the frame is read.
    if (m_socket && m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData && !m_ending) {
        complain(QStringLiteral("oversize"), QStringLiteral("frame over 1 MiB refused"));
        // Queued, so the socket is not torn down inside its own aboutToClose emission.
        QMetaObject::invokeMethod(
            this, [this] { Contained(m_name, [this] { drop(QStringLiteral("frame over 1 MiB")); }); }, Qt::QueuedConnection);
    }
}

void LiveSource::send(const QString &text)
{
    if (m_socket)
        m_socket->sendTextMessage(text);
}

void LiveSource::pingFrame()
{
    if (m_socket)
        m_socket->ping();
}

void LiveSource::tearDown()
{
    m_silence.stop();
    if (!m_socket)
        return;
    // Disconnecting first keeps the stateChanged caused by abort from calling drop again.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
}

void LiveSource::drop(const QString &why)
{
    // Ignored without a socket and at the program's end, so several reports of one loss lead to
    // one retry.
    if (!m_socket || m_ending)
        return;
    const bool stood = m_stood.isValid();
    // The backoff is told how long the connection stood, or 0 when it was never reached.
    m_backoff.ended(stood ? m_stood.elapsed() : 0);
    m_stood.invalidate();
    tearDown();
    dropped();
    retry((stood ? QStringLiteral("lost: ") : QStringLiteral("not reached: ")) + why);
}

void LiveSource::retry(const QString &why, int floorSeconds)
{
    // The pause is shown in seconds with one decimal (2500 ms as "2.5 s"), and the board also
    // records the reason and the time of the retry.
    const qint64 pause = m_backoff.next(floorSeconds);
    m_board.change(m_name, LinkState::Waiting, QStringLiteral("%1; waiting %2 s").arg(why).arg(double(pause) / 1000, 0, 'f', 1),
                   why, QDateTime::currentDateTime().addMSecs(pause));
    m_retry.start(int(pause));
}

void LiveSource::stop(const QString &why)
{
    tearDown();
    // The retry timer stops too, so a stopped source never reconnects; stoppedForGood lets
    // LiveSources count it.
    m_retry.stop();
    m_board.change(m_name, LinkState::Stopped, QStringLiteral("stopped: ") + why, why);
    emit stoppedForGood();
}

void LiveSource::finish()
{
    m_ending = true;
    m_retry.stop();
    m_silence.stop();
    // The close handshake and the service's last step run side by side; both must end.
    auto pending = std::make_shared<int>(1);
    const auto oneDone = [this, pending] {
        if (--*pending == 0)
            emit finished();
    };
    // Without an open connection, only the service's last step is awaited.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        ++*pending;
        connect(m_socket.get(), &QWebSocket::disconnected, this, oneDone);
        m_socket->close();
    }
    finishing(oneDone);
}

void LiveSource::complain(const QString &kind, const QString &text)
{
    // One RepeatedComplaint per kind, made on first use.
    auto &complaint = m_complaints[kind];
    if (!complaint)
        complaint = std::make_unique<RepeatedComplaint>(m_name);
    complaint->report(text);
}

void LiveSource::forward(TelegramFormat format, const QByteArray &bytes, std::optional<qint64> maxAgeSeconds)
{
    const FeedOutcome outcome = m_feeder.offer(format, bytes, maxAgeSeconds);
    switch (outcome.What) {
    case FeedOutcome::Forward:
        m_board.forwarded(m_name);
        // The delay is counted from the issue time the feeder reports to now.
        Tell(QStringLiteral("%1: forwarded %2 #%3 %4, %5 ms after issue")
                 .arg(m_name, outcome.EventID, outcome.Serial, outcome.ReportKind)
                 .arg(outcome.Issued.msecsTo(QDateTime::currentDateTime())));
        for (const QString &note : outcome.Notes)
            Tell(m_name + QStringLiteral(": ") + note);
        break;
    case FeedOutcome::Dropped:
        complain(QStringLiteral("dropped"), outcome.Error);
        break;
    case FeedOutcome::Bad:
        complain(QStringLiteral("bad"), outcome.Error);
        break;
    // A repeat is passed over silently.
    case FeedOutcome::Repeat:
        break;
    }
}

QString LiveSource::shown() const
{
    return ShownUrl(m_url);
}
