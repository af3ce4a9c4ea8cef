#pragma once
#include "sourceboard.h"

#include "common/backoff.h"
#include "common/repeatedcomplaint.h"
#include "feed/telegramfeed.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Feeder;
class QWebSocket;

// A report a service hands over again after a connection (its latest, its history) is
// forwarded only when issued this recently.
constexpr qint64 CatchUpSeconds = 180;

// One live warning service over a WebSocket, with what every service needs: a connection
// that no frame has crossed for the silence time gets the service's own ping, and one
// that stays silent for a third of that again counts as dead. A dead, dropped or refused
// connection is made again after the growing pause (Backoff). Frames over 1 MiB are
// refused and the connection redone. Each service fills in the hooks.
class LiveSource : public QObject
{
    Q_OBJECT
public:
    LiveSource(const QString &name, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent = nullptr);
    ~LiveSource() override;

    const QString &name() const { return m_name; }
    void start();
    // The program ends: a close frame, then the service's own last step; finished() follows.
    void finish();

signals:
    void stoppedForGood();
    void finished();

protected:
    // Finds where to connect, then calls open(), or retry() or stop() when it cannot.
    virtual void prepare() = 0;
    virtual void opened() {}
    virtual void received(const QByteArray &frame) = 0;
    virtual void ping() = 0;
    // A connection has ended (not at the program's end).
    virtual void dropped() {}
    virtual void finishing(const std::function<void()> &done) { done(); }

    void open(const QUrl &url, const QStringList &protocols = {});
    void send(const QString &text);
    void pingFrame();
    // Ends the connection, if any, and tries again after the pause.
    void drop(const QString &why);
    void retry(const QString &why, int floorSeconds = 0);
    void stop(const QString &why);
    // A complaint a peer can repeat at will: collapsed per kind.
    void complain(const QString &kind, const QString &text);
    // Hands a telegram to the feeder and tells the user what became of it.
    void forward(TelegramFormat format, const QByteArray &bytes, std::optional<qint64> maxAgeSeconds = std::nullopt);

    Feeder &m_feeder;
    SourceBoard &m_board;

private:
    void attempt();
    void onConnected();
    void onFrame();
    void onSilence();
    void onAboutToClose();
    void tearDown();
    QString shown() const;

    const QString m_name;
    const int m_silenceMs;
    Backoff m_backoff;
    std::unique_ptr<QWebSocket> m_socket;
    QUrl m_url;
    QTimer m_retry;
    QTimer m_silence;
    QElapsedTimer m_stood;  // since the connection was made
    bool m_pinged = false;
    bool m_ending = false;
    std::map<QString, std::unique_ptr<RepeatedComplaint>> m_complaints;
};

// Where a URL is shown: never its user part or query (a ticket may ride in it).
QString ShownUrl(const QUrl &url);
