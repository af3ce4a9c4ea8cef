#pragma once
#include <QByteArray>
#include <QString>

// One text frame of the DM-D.S.S. WebSocket (API v2), read.
struct DmdataMessage
{
    enum Kind { Start, Ping, Pong, Data, Error, Other, Bad };
    Kind What = Bad;
    QString PingId;     // Ping: to be answered with the same id
    QString Id;         // Data: the delivery's unique id
    QByteArray Xml;     // Data: the telegram; empty when the body is not XML
    QString SocketId;   // Start
    QString Text;       // Error: "code 4503: Server error."; Bad: why the frame is unusable
    bool Close = false; // Error: the server ends the socket right after
};

// Largest telegram a data frame may unpack to.
constexpr qsizetype LargestTelegram = 1024 * 1024;

DmdataMessage ReadDmdataMessage(const QByteArray &frame);
