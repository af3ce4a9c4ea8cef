#pragma once
#include "dmdatarest.h"
#include "livesource.h"
#include "recentids.h"

#include <QStringList>

struct DmdataSettings
{
    QUrl Api;
    QByteArray Key;
    QStringList Classes;  // eew.forecast and/or eew.warning
    bool Drills = false;
};

// DM-D.S.S. (API v2): each connection starts with a new socket ticket from the REST API
// (a ticket serves once); a socket that ended without the server's notice is closed over
// REST, so that it does not hold one of the contract's connections.
class DmdataSource : public LiveSource
{
    Q_OBJECT
public:
    DmdataSource(const DmdataSettings &settings, Feeder &feeder, SourceBoard &board, int silenceSeconds,
                 QObject *parent = nullptr);

protected:
    void prepare() override;
    void opened() override;
    void received(const QByteArray &frame) override;
    void ping() override;
    void dropped() override;
    void finishing(const std::function<void()> &done) override;

private:
    void startSocket();
    void started(const DmdataAnswer &answer);
    void closeSocket(const std::function<void()> &done);

    const QStringList m_classes;
    const bool m_drills;
    DmdataRest m_rest;
    RecentIds m_seen;
    QString m_socketId;
    bool m_closeAnnounced = false;
    int m_pings = 0;
};
