/*
 * Runs one DM-D.S.S. connection on top of LiveSource. prepare closes any socket id still recorded,
 * then asks the REST API for a new socket and opens the WebSocket URL it returns. Incoming frames
 * are answered (ping), forwarded (new telegrams) or reported. The socket id is kept both in
 * m_socketId and on the SourceBoard, so that a later run can close a socket this run left open.
 */
#include "dmdatasource.h"
#include "urlpolicy.h"

#include "feed/dmdatamessage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString Name = QStringLiteral("dmdata");
// Passed to retry when every connection of the contract is taken (409).
constexpr int FullWaitSeconds = 60;

QString Compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Starts from the id the board recorded under this source's name, so that prepare can close that
// socket.
DmdataSource::DmdataSource(const DmdataSettings &settings, Feeder &feeder, SourceBoard &board, int silenceSeconds,
                           QObject *parent)
    : LiveSource(Name, feeder, board, silenceSeconds, parent), m_classes(settings.Classes), m_drills(settings.Drills),
      m_rest(settings.Api, settings.Key), m_socketId(board.recordedSocketId(Name))
{
}

void DmdataSource::prepare()
{
    // A socket the last run (or the last connection) left open still holds a connection of
    // the contract: it is closed before a new one is asked for.
    closeSocket([this] { startSocket(); });
}

void DmdataSource::startSocket()
{
    // Asks only for the telegram types VXSE43 to VXSE45, in raw form; test decides whether drill
    // telegrams come too.
    const QJsonObject request{
        {QStringLiteral("classifications"), QJsonArray::fromStringList(m_classes)},
        {QStringLiteral("types"), QJsonArray{QStringLiteral("VXSE43"), QStringLiteral("VXSE44"), QStringLiteral("VXSE45")}},
        {QStringLiteral("test"), m_drills ? QStringLiteral("including") : QStringLiteral("no")},
        {QStringLiteral("appName"), QStringLiteral("rumbla")},
        {QStringLiteral("formatMode"), QStringLiteral("raw")}};
    m_rest.startSocket(request, [this](const DmdataAnswer &answer) { started(answer); });
}

void DmdataSource::started(const DmdataAnswer &answer)
{
    const QString asked = m_classes.join(QStringLiteral(", "));
    const QString what = QStringLiteral("%1 %2").arg(answer.Status).arg(answer.Message).trimmed();
    // Key and contract refusals (401, 402, 403) go to stop; no answer, a full contract, rate
    // limiting and any other status go to retry.
    switch (answer.Status) {
    case 200:
        break;
    case 0:
        return retry(QStringLiteral("socket start failed: ") + answer.Message);
    case 401:
        return stop(QStringLiteral("the API key was refused (%1)").arg(what));
    case 402:
        return stop(QStringLiteral("the contract does not cover %1 (%2)").arg(asked, what));
    case 403:
        return stop(QStringLiteral("the API key may not start a socket for %1 (%2)").arg(asked, what));
    case 409:
        return retry(QStringLiteral("every connection of the contract is in use (%1)").arg(what), FullWaitSeconds);
    case 429:
        return retry(QStringLiteral("too many requests (%1)").arg(what));
    default:
        return retry(QStringLiteral("socket start answered %1").arg(what));
    }
    const QJsonObject websocket = answer.Body.value(QLatin1String("websocket")).toObject();
    const QUrl url(websocket.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!UrlAllowed(url, QStringLiteral("wss"), QStringLiteral("ws")))
        return retry(QStringLiteral("socket start gave no usable WebSocket URL"));
    // The id is recorded before the WebSocket opens, so that a drop or a later run can close this
    // socket over REST.
    m_socketId = QString::number(websocket.value(QLatin1String("id")).toInteger());
    m_board.setSocketId(Name, m_socketId);
    open(url, {QStringLiteral("dmdata.v2")});
}

void DmdataSource::opened()
{
    m_closeAnnounced = false;
}

void DmdataSource::received(const QByteArray &frame)
{
    const DmdataMessage message = ReadDmdataMessage(frame);
    switch (message.What) {
    case DmdataMessage::Ping:
        send(Compact({{QStringLiteral("type"), QStringLiteral("pong")}, {QStringLiteral("pingId"), message.PingId}}));
        break;
    case DmdataMessage::Data:
        // A telegram is forwarded only when m_seen does not report its id as seen and it carries
        // XML.
        if (!m_seen.seen(message.Id) && !message.Xml.isEmpty())
            forward(TelegramFormat::JmaXml, message.Xml);
        break;
    case DmdataMessage::Error:
        // Sticky: once an error frame has announced a close, the flag stays set until opened()
        // clears it for the next connection.
        m_closeAnnounced = m_closeAnnounced || message.Close;
        complain(QStringLiteral("error"), QStringLiteral("the server reports ") + message.Text);
        break;
    case DmdataMessage::Bad:
        complain(QStringLiteral("bad"), message.Text);
        break;
    case DmdataMessage::Start:
    case DmdataMessage::Pong:
    case DmdataMessage::Other:
        break;
    }
}

void DmdataSource::ping()
{
    // Each ping gets a new id: rumbla-1, rumbla-2 and so on.
    send(Compact({{QStringLiteral("type"), QStringLiteral("ping")},
                  {QStringLiteral("pingId"), QStringLiteral("rumbla-%1").arg(++m_pings)}}));
}

void DmdataSource::dropped()
{
    // After an announced close the socket counts as gone: its id is cleared, so closeSocket below
    // sends nothing.
    if (m_closeAnnounced) {
        m_socketId.clear();
        m_board.setSocketId(Name, {});
    }
    closeSocket({});
}

void DmdataSource::finishing(const std::function<void()> &done)
{
    closeSocket(done);
}

void DmdataSource::closeSocket(const std::function<void()> &done)
{
    if (m_socketId.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QString id = m_socketId;
    // Cleared before the REST call, so a second call cannot close the same socket twice; done runs
    // whatever the answer is.
    m_socketId.clear();
    m_board.setSocketId(Name, {});
    m_rest.closeSocket(id, [done](const DmdataAnswer &) {
        if (done)
            done();
    });
}
