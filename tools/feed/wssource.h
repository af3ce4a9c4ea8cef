#pragma once
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

class Feeder;

// --ws URL: each text or binary message is one telegram (UTF-8). A lost or refused
// connection is tried again after a pause that doubles from 1 s up to 60 s and starts
// again at 1 s once a connection stands.
class WebSocketSource : public QObject
{
    Q_OBJECT
public:
    WebSocketSource(const QUrl &url, Feeder &feeder, QObject *parent = nullptr);

    void start();

private:
    void onConnected();
    void onStateChanged(QAbstractSocket::SocketState state);
    void take(const QByteArray &message);

    QUrl m_url;
    Feeder &m_feeder;
    QWebSocket m_socket;
    QTimer m_retry;
    int m_pauseSeconds = 1;
    bool m_up = false;  // a connection stands
    int m_messages = 0;
};
