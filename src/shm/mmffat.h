#pragma once
#include <QByteArray>

// The header at the start of a section: Count, then StartAdr[32] and Size[32],
// all 32-bit signed little-endian; the entry texts follow from offset 260.
struct TMMF_FAT
{
    static constexpr int Slots = 32;
    static constexpr int Bytes = 4 + 2 * 4 * Slots;

    qint32 Count = 0;
    qint32 StartAdr[Slots] = {};
    qint32 Size[Slots] = {};

    QByteArray toBytes() const;
    // `bytes` holds at least Bytes bytes.
    static TMMF_FAT fromBytes(const char *bytes);
};
