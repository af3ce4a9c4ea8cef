#include "feedfixtures.h"

#include <QFile>
#include <QtGlobal>

QString FixturePath(const QString &name)
{
    return QStringLiteral(FEED_TELEGRAMS "/") + name;
}

QByteArray FixtureBytes(const QString &name)
{
    QFile file(FixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray ForecastNumber(int serial)
{
    return FixtureBytes(QStringLiteral("forecast.xml"))
        .replace("<Serial>2</Serial>", "<Serial>" + QByteArray::number(serial) + "</Serial>");
}
