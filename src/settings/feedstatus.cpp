/*
 * Turns the relay feeder's JSON status file into one text row per ticked source, and says whether
 * any ticked source is connected. readStatusFile opens and parses the file into a StatusFile on
 * every call; nothing is cached. FeedStatusRows and AnySourceConnected then look up each ticked
 * source by its key in the "sources" object. stateText and sourceText build a row from that
 * source's "state", its ISO timestamps with milliseconds shown in local time, and the day's
 * forwarded count.
 */
#include "feedstatus.h"
#include "platform/runtimedir.h"
#include "settingsfile/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString TimeFormat = QStringLiteral("HH:mm:ss");

QDateTime stamp(const QJsonObject &source, const char *key)
{
    // A missing or unparsable value gives an invalid QDateTime; callers test isValid and then
    // leave the time out.
    return QDateTime::fromString(source.value(QLatin1String(key)).toString(), Qt::ISODateWithMs).toLocalTime();
}

QString stateText(const QJsonObject &source, const QDateTime &now)
{
    const QString state = source.value(QLatin1String("state")).toString();
    if (state == QLatin1String("connecting"))
        return QStringLiteral("接続中");
    if (state == QLatin1String("connected")) {
        const QDateTime since = stamp(source, "since");
        return since.isValid() ? QStringLiteral("接続済み (%1 から)").arg(since.toString(TimeFormat))
                               : QStringLiteral("接続済み");
    }
    if (state == QLatin1String("waiting")) {
        const QDateTime retryAt = stamp(source, "retryAt");
        // Rounded up: a pause with part of a second left has not ended.
        const qint64 seconds = retryAt.isValid() ? qMax<qint64>(0, (now.msecsTo(retryAt) + 999) / 1000) : 0;
        return QStringLiteral("再接続待ち (%1 秒)").arg(seconds);
    }
    if (state == QLatin1String("stopped")) {
        const QString reason = source.value(QLatin1String("reason")).toString();
        return reason.isEmpty() ? QStringLiteral("停止") : QStringLiteral("停止 (%1)").arg(reason);
    }
    // Covers a missing state and any state not named above.
    return QStringLiteral("状態不明");
}

QString sourceText(const QJsonObject &source, const QDateTime &now)
{
    QString text = stateText(source, now);
    const QDateTime lastFrame = stamp(source, "lastFrame");
    if (lastFrame.isValid())
        text += QStringLiteral("、最終受信 ") + lastFrame.toString(TimeFormat);
    // The count belongs to the day the feeder last wrote it.
    const bool today = source.value(QLatin1String("day")).toString() == now.date().toString(Qt::ISODate);
    const int forwarded = today ? source.value(QLatin1String("forwardedToday")).toInt() : 0;
    return text + QStringLiteral("、本日 %1 件").arg(forwarded);
}

} // namespace

QString FeedStatusFile()
{
    const QString dir = RuntimeDir();
    // With no runtime folder the path is empty, and readStatusFile then treats the file as not
    // present.
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("rumbla-feed.status.json"));
}

QList<FeedSource> TickedSources(const TFeedSettings &feed)
{
    QList<FeedSource> sources;
    // The order of these checks fixes the order of the rows on the page.
    if (feed.DMData)
        sources.append({QLatin1StringView("dmdata"), QStringLiteral("DM-D.S.S.")});
    if (feed.Wolfx)
        sources.append({QLatin1StringView("wolfx"), QStringLiteral("Wolfx")});
    if (feed.P2PQuake)
        sources.append({QLatin1StringView("p2pquake"), QStringLiteral("P2P地震情報")});
    return sources;
}

namespace {

struct StatusFile
{
    bool present = false;
    bool readable = false;
    QJsonObject states;  // by the feeder's name of the source
};

StatusFile readStatusFile(const QString &path)
{
    StatusFile status;
    QFile file(path);
    // An empty path is never opened. Both present and readable then stay false, and states is
    // empty.
    status.present = !path.isEmpty() && file.open(QIODevice::ReadOnly);
    const QJsonDocument document = status.present ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    // readable needs a top-level object whose "sources" is an object. Otherwise toObject gives an
    // empty object, so states is empty.
    status.readable = document.isObject() && document.object().value(QLatin1String("sources")).isObject();
    status.states = document.object().value(QLatin1String("sources")).toObject();
    return status;
}

} // namespace

bool AnySourceConnected(const QString &statusFile, const TFeedSettings &feed)
{
    const StatusFile status = readStatusFile(statusFile);
    for (const FeedSource &source : TickedSources(feed)) {
        // A source missing from the file, or one whose entry is not an object, reads as an empty
        // state and so counts as not connected. An unreadable file counts as none connected.
        if (status.states.value(source.key).toObject().value(QLatin1String("state")).toString() == QLatin1String("connected"))
            return true;
    }
    return false;
}

QStringList FeedStatusRows(const QString &statusFile, const TFeedSettings &feed, const QDateTime &now)
{
    const StatusFile status = readStatusFile(statusFile);
    QStringList rows;
    for (const FeedSource &source : TickedSources(feed)) {
        QString text;
        // A file that opens but does not parse marks every ticked source alike. A missing file
        // falls through to "未接続" for each source, because states is empty.
        if (status.present && !status.readable)
            text = QStringLiteral("状態ファイルを読めません");
        else if (!status.states.value(source.key).isObject())
            text = QStringLiteral("未接続");
        else
            text = sourceText(status.states.value(source.key).toObject(), now);
        rows << source.shown + QStringLiteral(": ") + text;
    }
    return rows;
}
