#pragma once
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

// A TCP proxy on 127.0.0.1 in front of a server that counts flights: the runs of bytes one
// side sends before the other side answers. A mail that costs one round trip is one client
// flight and one server flight, however many segments each takes.
class FlightProxy : public QObject
{
    Q_OBJECT
public:
    struct Flights
    {
        int client = 0;
        int server = 0;
    };

    explicit FlightProxy(quint16 targetPort);
    ~FlightProxy() override;

    quint16 port() const { return m_listener.serverPort(); }
    // Over every connection so far.
    Flights flights() const { return m_flights; }

private:
    struct Link;
    void accept();
    void forward(Link &link, QTcpSocket &from, QTcpSocket &to, bool fromClient);

    quint16 m_target;
    QTcpServer m_listener;
    std::vector<std::unique_ptr<Link>> m_links;
    Flights m_flights;
};
