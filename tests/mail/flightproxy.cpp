/*
 * Relays bytes between each accepted local client and a new upstream connection to the target
 * port, and counts a flight each time the sending side changes. accept builds one Link per client
 * and wires it up: readyRead on either socket runs forward, a disconnect on either end closes the
 * other, and upstream's connected signal flushes the client bytes that arrived too early. forward
 * updates the shared m_flights counters for every connection. m_links keeps each Link alive for
 * the proxy's lifetime, so the lambdas' references to it stay valid.
 */
#include "flightproxy.h"

struct FlightProxy::Link
{
    QTcpSocket *client = nullptr;
    QTcpSocket upstream;
    QByteArray early;  // what the client sent before the server was reached
    enum class Side { None, Client, Server } last = Side::None;
};

FlightProxy::FlightProxy(quint16 targetPort) : m_target(targetPort)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &FlightProxy::accept);
    // Port 0 lets the system pick a free port, which port() reads back.
    m_listener.listen(QHostAddress::LocalHost, 0);
}

FlightProxy::~FlightProxy() = default;

void FlightProxy::accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        Link &l = *link;
        l.client = client;
        client->setParent(this);
        // Capturing &l is valid because the Link lives on the heap; moving the unique_ptr into
        // m_links does not move the Link itself.
        connect(client, &QTcpSocket::readyRead, this, [this, &l] { forward(l, *l.client, l.upstream, true); });
        connect(&l.upstream, &QTcpSocket::readyRead, this, [this, &l] { forward(l, l.upstream, *l.client, false); });
        connect(&l.upstream, &QTcpSocket::connected, this, [&l] {
            // std::exchange leaves early empty, so these bytes are written only once.
            l.upstream.write(std::exchange(l.early, {}));
        });
        connect(client, &QTcpSocket::disconnected, &l.upstream, &QTcpSocket::disconnectFromHost);
        connect(&l.upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        l.upstream.connectToHost(QHostAddress::LocalHost, m_target);
        m_links.push_back(std::move(link));
    }
}

void FlightProxy::forward(Link &link, QTcpSocket &from, QTcpSocket &to, bool fromClient)
{
    const QByteArray bytes = from.readAll();
    if (bytes.isEmpty())
        return;
    const Link::Side side = fromClient ? Link::Side::Client : Link::Side::Server;
    // Segments from the same side add no flight. For example, EHLO split into two segments
    // followed by the server's reply counts as one client flight and one server flight.
    if (link.last != side) {
        ++(fromClient ? m_flights.client : m_flights.server);
        link.last = side;
    }
    // Bytes held back before the upstream connects have already been counted as a client flight
    // above.
    if (fromClient && link.upstream.state() != QAbstractSocket::ConnectedState)
        link.early += bytes;
    else
        to.write(bytes);
}
