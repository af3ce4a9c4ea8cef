#pragma once
#include "common/repeatedcomplaint.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>

enum class LinkState { Connecting, Connected, Waiting, Stopped };

// What the user sees of the live sources: one line on standard error for each change of a
// source's state, and the status file (--status-file), rewritten whole on each change.
// Frames and forwarded reports only mark the file stale; it is rewritten at most every
// 10 s for them.
class SourceBoard : public QObject
{
    Q_OBJECT
public:
    explicit SourceBoard(const QString &statusFile, QObject *parent = nullptr);

    // The socket id the status file of the last run recorded for source, if any.
    QString recordedSocketId(const QString &source) const { return m_recorded.value(source); }

    // The state line is "source: line"; reason and retryAt go to the file.
    void change(const QString &source, LinkState state, const QString &line, const QString &reason = {},
                const QDateTime &retryAt = {});
    void setSocketId(const QString &source, const QString &socketId);
    void frame(const QString &source);
    void forwarded(const QString &source);

private:
    struct Entry
    {
        LinkState State = LinkState::Connecting;
        QDateTime Since;
        QDateTime LastFrame;
        QDateTime RetryAt;
        QString Day;
        int ForwardedToday = 0;
        QString Reason;
        QString SocketId;
    };
    void write();
    void writeSoon();

    const QString m_file;
    QMap<QString, QString> m_recorded;
    std::map<QString, Entry> m_entries;
    QTimer m_soon;
    RepeatedComplaint m_failure;
};
