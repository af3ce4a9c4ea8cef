#pragma once
#include "livesource.h"
#include "recentids.h"

#include <QNetworkAccessManager>

// P2P地震情報 (JSON API v2): code 556 is a warning, every other code is ignored. The same
// message may come twice: its id drops the repeat. After each connection the history call
// brings the warnings that came while the link was down.
class P2PQuakeSource : public LiveSource
{
    Q_OBJECT
public:
    P2PQuakeSource(const QUrl &url, const QUrl &api, Feeder &feeder, SourceBoard &board, int silenceSeconds,
                   QObject *parent = nullptr);

protected:
    void prepare() override;
    void opened() override;
    void received(const QByteArray &frame) override;
    void ping() override;

private:
    void take(const QJsonObject &message, std::optional<qint64> maxAgeSeconds);
    void caughtUp(QNetworkReply *reply);

    const QUrl m_url;
    const QUrl m_api;
    QNetworkAccessManager m_network;
    RecentIds m_seen;
};
