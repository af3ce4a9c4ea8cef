#pragma once
#include <QByteArray>
#include <QString>

// The hand-written telegrams in tests/feed/telegrams.
QString FixturePath(const QString &name);
QByteArray FixtureBytes(const QString &name);
// The forecast telegram as report number `serial` of its earthquake.
QByteArray ForecastNumber(int serial);
