/*
 * Supplies the feed tests with their input: telegram files read from the FEED_TELEGRAMS folder, a
 * forecast telegram renumbered by text replacement, and one sample message from each of two JSON
 * feeds. Tests vary these messages with Changed and turn them back into bytes with JsonBytes. Each
 * call reads or parses anew, so tests can change what they get without affecting one another.
 */
#include "feedfixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QtGlobal>

QString FixturePath(const QString &name)
{
    // FEED_TELEGRAMS is joined to "/" as adjacent string literals, so it must be defined as a
    // quoted path.
    return QStringLiteral(FEED_TELEGRAMS "/") + name;
}

QByteArray FixtureBytes(const QString &name)
{
    QFile file(FixturePath(name));
    // qFatal ends the whole test program, not just the current test, when a fixture cannot be
    // opened.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray ForecastNumber(int serial)
{
    // This works only while forecast.xml contains exactly <Serial>2</Serial>; otherwise the file
    // comes back unchanged. ForecastNumber(17) gives <Serial>17</Serial>.
    return FixtureBytes(QStringLiteral("forecast.xml"))
        .replace("<Serial>2</Serial>", "<Serial>" + QByteArray::number(serial) + "</Serial>");
}

QJsonObject WolfxReport()
{
    // A JSON syntax error here would make fromJson return a null document and object() an empty
    // object, rather than failing.
    return QJsonDocument::fromJson(R"({"type": "jma_eew", "Title": "緊急地震速報（予報）",
        "CodeType": "Ｍ、最大予測震度及び主要動到達予測時刻の緊急地震速報",
        "Issue": {"Source": "東京", "Status": "通常"}, "EventID": "20240101161010", "Serial": 4,
        "AnnouncedTime": "2024/01/01 16:10:22", "OriginTime": "2024/01/01 16:10:10", "Hypocenter": "千葉県北西部",
        "Latitude": 35.7, "Longitude": 140.1, "Magunitude": 4.6, "Depth": 70, "MaxIntensity": "3",
        "Accuracy": {"Epicenter": "IPF 法（5 点以上）", "Depth": "IPF 法（5 点以上）", "Magnitude": "防災科研システム"},
        "MaxIntChange": {"String": "不明、未設定時、キャンセル時", "Reason": "不明、未設定時、キャンセル時"},
        "WarnArea": [], "isSea": false, "isTraining": false, "isAssumption": false, "isWarn": false,
        "isFinal": false, "isCancel": false,
        "OriginalText": "37 03 00 240101161022 C11 240101161010 ND20240101161010 NCN004 JD////////////// JN/// 341 N357 E1401 070 46 03 RK22204 RT00/// RC///// 9999=",
        "Pond": "151"})")
        .object();
}

QJsonObject P2PReport()
{
    return QJsonDocument::fromJson(R"({"areas": [
          {"arrivalTime": "2024/01/01 16:10:30", "kindCode": "10", "name": "千葉県北西部", "pref": "千葉", "scaleFrom": 45.0, "scaleTo": 50},
          {"arrivalTime": null, "kindCode": "11", "name": "東京都２３区", "pref": "東京", "scaleFrom": 40, "scaleTo": 40}],
        "cancelled": false, "code": 556, "test": false,
        "earthquake": {"arrivalTime": "2024/01/01 16:10:12", "condition": "", "originTime": "2024/01/01 16:10:10",
          "hypocenter": {"depth": 70, "latitude": 35.7, "longitude": 140.1, "magnitude": 5.9, "name": "千葉県北西部", "reduceName": "千葉県"}},
        "id": "6592660e1b2c3d4e5f607182", "issue": {"eventId": "20240101161010", "serial": "4", "time": "2024/01/01 16:10:22"},
        "time": "2024/01/01 16:10:22.531", "timestamp": {"convert": "2024/01/01 16:10:22.529", "register": "2024/01/01 16:10:22.531"},
        "user_agent": "relay", "ver": "20231001"})")
        .object();
}

QJsonObject Changed(QJsonObject message, const QString &path, const QJsonValue &value)
{
    // Splits at the first dot and recurses: for earthquake.hypocenter.depth, the key earthquake is
    // handled here and hypocenter.depth one level down.
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString key = path.left(dot);
        // A missing or non-object value becomes an empty object, so missing parents are created,
        // even when the leaf is then removed.
        message.insert(key, Changed(message.value(key).toObject(), path.mid(dot + 1), value));
    } else if (value.isUndefined()) {
        message.remove(path);
    } else {
        message.insert(path, value);
    }
    // message was taken by value, so the caller's object is left as it was.
    return message;
}

QByteArray JsonBytes(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}
