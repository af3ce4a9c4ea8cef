/*
 * Keeps each source's link state, last frame, daily forward count, retry time, reason and socket
 * id, and writes them all as one JSON status file. State changes and a new socket id are written
 * at once. Frames and forwards only arm a 10 s timer, so between other writes they cause at most
 * one write per ten seconds. At construction it reads back the socket ids the file already holds
 * into m_recorded. With no status file name, nothing is read or written.
 */
#include "sourceboard.h"
#include "tell.h"

#include "common/filewrite.h"
#include "common/guarded.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int StaleWriteMs = 10 * 1000;

QString StateName(LinkState state)
{
    switch (state) {
    case LinkState::Connecting:
        return QStringLiteral("connecting");
    case LinkState::Connected:
        return QStringLiteral("connected");
    case LinkState::Waiting:
        return QStringLiteral("waiting");
    case LinkState::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

QJsonValue Stamp(const QDateTime &time)
{
    // An invalid time, such as a LastFrame never set, becomes JSON null.
    return time.isValid() ? QJsonValue(time.toString(Qt::ISODateWithMs)) : QJsonValue();
}

QJsonValue TextOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString Today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

SourceBoard::SourceBoard(const QString &statusFile, QObject *parent)
    : QObject(parent), m_file(statusFile), m_failure(QStringLiteral("status file"))
{
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, [this] { Contained(m_file, [this] { write(); }); });
    QFile file(m_file);
    // No file name, or a file that cannot be opened, leaves m_recorded empty.
    if (m_file.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // A file that is not valid JSON gives an empty object, so nothing is recorded.
    const QJsonObject sources = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("sources")).toObject();
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        const QString id = it.value().toObject().value(QLatin1String("socketId")).toString();
        // Sources whose socketId is missing or empty are skipped.
        if (!id.isEmpty())
            m_recorded.insert(it.key(), id);
    }
}

void SourceBoard::change(const QString &source, LinkState state, const QString &line, const QString &reason,
                         const QDateTime &retryAt)
{
    Entry &entry = m_entries[source];
    entry.State = state;
    entry.Since = QDateTime::currentDateTime();
    entry.Reason = reason;
    entry.RetryAt = retryAt;
    write();
    Tell(source + QStringLiteral(": ") + line);
}

void SourceBoard::setSocketId(const QString &source, const QString &socketId)
{
    Entry &entry = m_entries[source];
    // An unchanged id causes no write.
    if (entry.SocketId == socketId)
        return;
    entry.SocketId = socketId;
    write();
}

void SourceBoard::frame(const QString &source)
{
    m_entries[source].LastFrame = QDateTime::currentDateTime();
    writeSoon();
}

void SourceBoard::forwarded(const QString &source)
{
    Entry &entry = m_entries[source];
    const QString today = Today();
    // The count restarts at the first forward of a new local day.
    if (entry.Day != today) {
        entry.Day = today;
        entry.ForwardedToday = 0;
    }
    ++entry.ForwardedToday;
    writeSoon();
}

void SourceBoard::writeSoon()
{
    // A pending write is not pushed back, so a steady flow of frames is still written every 10 s.
    if (!m_file.isEmpty() && !m_soon.isActive())
        m_soon.start(StaleWriteMs);
}

void SourceBoard::write()
{
    if (m_file.isEmpty())
        return;
    // This write covers whatever writeSoon was waiting for.
    m_soon.stop();
    const QString today = Today();
    QJsonObject sources;
    for (auto &[name, entry] : m_entries) {
        // Reset here as well, so a quiet source shows 0 on a new day rather than yesterday's
        // count.
        if (entry.Day != today) {
            entry.Day = today;
            entry.ForwardedToday = 0;
        }
        sources.insert(name, QJsonObject{{QStringLiteral("state"), StateName(entry.State)},
                                         {QStringLiteral("since"), Stamp(entry.Since)},
                                         {QStringLiteral("lastFrame"), Stamp(entry.LastFrame)},
                                         {QStringLiteral("day"), entry.Day},
                                         {QStringLiteral("forwardedToday"), entry.ForwardedToday},
                                         {QStringLiteral("retryAt"), Stamp(entry.RetryAt)},
                                         {QStringLiteral("reason"), TextOrNull(entry.Reason)},
                                         {QStringLiteral("socketId"), TextOrNull(entry.SocketId)}});
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("sources"), sources}};
    try {
        // The file gets owner-only read and write permissions.
        ReplaceFile(m_file, QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n',
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const std::exception &e) {
        // A failed write is reported through m_failure, and the board carries on.
        m_failure.report(failureText(e));
    }
}
