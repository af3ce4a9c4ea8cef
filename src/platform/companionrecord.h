#pragma once
#include <QByteArray>

// One message on the companion socket: 12 bytes, little-endian message number
// (uint32), WParam (int32), LParam (int32).
struct CompanionRecord
{
    static constexpr int Size = 12;

    quint32 message = 0;
    qint32 wParam = 0;
    qint32 lParam = 0;

    QByteArray encode() const;
    // `bytes` holds at least Size bytes.
    static CompanionRecord decode(const char *bytes);
};
