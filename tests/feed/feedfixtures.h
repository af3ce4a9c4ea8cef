#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The hand-written telegrams in tests/feed/telegrams.
QString FixturePath(const QString &name);
QByteArray FixtureBytes(const QString &name);
// The forecast telegram as report number `serial` of its earthquake.
QByteArray ForecastNumber(int serial);

// A Wolfx forecast (update 4 of earthquake 20240101161010, 千葉県北西部) and a
// P2P地震情報 warning (warning 4 of it), as objects to change.
QJsonObject WolfxReport();
QJsonObject P2PReport();
// `message` with the value at `path` ("earthquake.hypocenter.depth") set, or removed
// when `value` is undefined.
QJsonObject Changed(QJsonObject message, const QString &path, const QJsonValue &value);
QByteArray JsonBytes(const QJsonObject &message);
