/*
 * Converts records to and from their 12-byte wire form in fixed little-endian order, so both ends
 * agree whatever the host's byte order.
 */
#include "companionrecord.h"

#include <QtEndian>

QByteArray CompanionRecord::encode() const
{
    // Leaving the bytes uninitialised is harmless because all 12 are overwritten below.
    QByteArray bytes(Size, Qt::Uninitialized);
    qToLittleEndian<quint32>(message, bytes.data());
    qToLittleEndian<qint32>(wParam, bytes.data() + 4);
    qToLittleEndian<qint32>(lParam, bytes.data() + 8);
    return bytes;
}

CompanionRecord CompanionRecord::decode(const char *bytes)
{
    CompanionRecord record;
    record.message = qFromLittleEndian<quint32>(bytes);
    record.wParam = qFromLittleEndian<qint32>(bytes + 4);
    record.lParam = qFromLittleEndian<qint32>(bytes + 8);
    return record;
}
