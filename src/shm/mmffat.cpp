/*
 * Converts the 260-byte section header to and from bytes: Count at offset 0, the 32 start
 * addresses from offset 4, the 32 sizes from offset 132, each a little-endian 32-bit integer.
 */
#include "mmffat.h"

#include <QtEndian>

static_assert(TMMF_FAT::Bytes == 260);

namespace {

constexpr int startAdrOffset = 4;
constexpr int sizeOffset = startAdrOffset + 4 * TMMF_FAT::Slots;

} // namespace

QByteArray TMMF_FAT::toBytes() const
{
    QByteArray bytes(Bytes, Qt::Uninitialized);
    qToLittleEndian<qint32>(Count, bytes.data());
    qToLittleEndian<qint32>(StartAdr, Slots, bytes.data() + startAdrOffset);
    qToLittleEndian<qint32>(Size, Slots, bytes.data() + sizeOffset);
    return bytes;
}

TMMF_FAT TMMF_FAT::fromBytes(const char *bytes)
{
    TMMF_FAT fat;
    fat.Count = qFromLittleEndian<qint32>(bytes);
    qFromLittleEndian<qint32>(bytes + startAdrOffset, Slots, fat.StartAdr);
    qFromLittleEndian<qint32>(bytes + sizeOffset, Slots, fat.Size);
    return fat;
}
