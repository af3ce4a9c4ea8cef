#pragma once
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

// An answer of the DM-D.S.S. REST API.
struct DmdataAnswer
{
    int Status = 0;    // HTTP status; 0 when no answer came
    QString Message;   // the service's error message, or why no answer came
    QJsonObject Body;
};

// The two REST calls a socket needs, signed with the API key (HTTP Basic, the key as
// user). The key stays in here: no line or error text carries it.
class DmdataRest : public QObject
{
    Q_OBJECT
public:
    DmdataRest(const QUrl &api, const QByteArray &key, QObject *parent = nullptr);

    using Done = std::function<void(const DmdataAnswer &)>;
    void startSocket(const QJsonObject &request, const Done &done);
    void closeSocket(const QString &socketId, const Done &done);

private:
    QNetworkRequest request(const QString &path) const;
    void answer(QNetworkReply *reply, const Done &done);

    QUrl m_api;
    QByteArray m_authorization;
    QNetworkAccessManager m_network;
};
