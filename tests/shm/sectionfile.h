#pragma once
#include <QByteArray>
#include <QFile>
#include <QStringEncoder>
#include <QtEndian>

// A named section seen from outside our classes: a file of that name in the runtime
// folder, which each test executable gets for itself.
namespace SectionFile {

inline QString path(const char *name)
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// The whole section; empty when there is none.
inline QByteArray bytes(const char *name)
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool patch(const char *name, qint64 offset, const QByteArray &data)
{
    QFile file(path(name));
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(data) == data.size();
}

inline QByteArray int32(qint32 value)
{
    QByteArray le(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, le.data());
    return le;
}

inline qint32 int32At(const QByteArray &section, int offset)
{
    return qFromLittleEndian<qint32>(section.constData() + offset);
}

// Header fields: Count at 0, StartAdr[i] at 4 + 4i, Size[i] at 132 + 4i.
inline qint32 count(const QByteArray &section) { return int32At(section, 0); }
inline qint32 startAdr(const QByteArray &section, int i) { return int32At(section, 4 + 4 * i); }
inline qint32 size(const QByteArray &section, int i) { return int32At(section, 132 + 4 * i); }

inline QByteArray utf16le(const QString &text)
{
    return QStringEncoder(QStringConverter::Utf16LE).encode(text);
}

} // namespace SectionFile
