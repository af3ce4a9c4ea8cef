#include "mmfilestringlist.h"

#include "common/failure.h"
#include "common/guarded.h"
#include "common/log.h"

#include <QStringList>
#include <QtEndian>

namespace {

constexpr int maxEntries = 31;
constexpr qint64 dataStart = TMMF_FAT::Bytes;

QString where(const char *operation)
{
    return QStringLiteral("TMMFileStringList.") + QLatin1String(operation);
}

// Entries hold whole UTF-16 code units inside the data area of the section.
bool entryInside(qint64 start, qint64 size, qint64 sectionSize)
{
    return start >= dataStart && size >= 0 && start % 2 == 0 && size % 2 == 0 && start + size <= sectionSize;
}

} // namespace

TMMFileStringList::TMMFileStringList(bool Server, bool Test)
    : FName(QString::fromLatin1(Test ? TestSectionName : LiveSectionName)), FServer(Server), FTest(Test)
{
    MapFile(FName);
}

bool TMMFileStringList::Replaced() const
{
    return FMMF_Handle.replacedUnder(FName);
}

void TMMFileStringList::Reopen()
{
    FHeaderFault.clear();
    MapFile(FName);
}

TMMFileStringList::~TMMFileStringList()
{
    Guarded(where("Destroy"), [this] {
        if (FEnabled && FTest && FMMF_Handle.isValid())
            SharedSection::unlink(QString::fromLatin1(TestSectionName));
    });
}

void TMMFileStringList::MapFile(const QString &Name)
{
    if (Name.isEmpty())
        return;
    // The reader makes the live section when it is missing, so a companion started later is read.
    FMMF_Handle = GuardedValue(where("MapFile"), SharedSection(), [this, &Name] {
        return (FServer || FTest) ? SharedSection::createOrAttach(Name, FSize) : SharedSection::openCreating(Name, FSize);
    });
    // Enabled even without a section: every read is then refused, as for a missing one.
    FEnabled = true;
}

void TMMFileStringList::LoadFat()
{
    if (!FEnabled)
        return;
    char bytes[TMMF_FAT::Bytes];
    if (!FMMF_Handle.read(0, bytes, sizeof bytes)) {
        // A refused read is no failure; a section too small for its header is malformed.
        // Size 0 is a section whose creator has not sized it yet.
        const qint64 size = FMMF_Handle.size();
        return NoteHeaderFault(size > 0 && size < TMMF_FAT::Bytes
                                   ? QStringLiteral("The section holds %1 bytes, less than its header").arg(size)
                                   : QString());
    }
    Fat = TMMF_FAT::fromBytes(bytes);

    QStringList faults;
    if (Fat.Count < 0 || Fat.Count > TMMF_FAT::Slots) {
        const int counted = Fat.Count;
        Fat.Count = qBound(0, counted, int(TMMF_FAT::Slots));
        faults << QStringLiteral("The header counts %1 entries, taken as %2").arg(counted).arg(Fat.Count);
    }
    QStringList malformed;
    const qint64 size = FMMF_Handle.size();
    for (int i = 0; i < Fat.Count; ++i) {
        if (!entryInside(Fat.StartAdr[i], Fat.Size[i], size))
            malformed << QStringLiteral("%1 (StartAdr %2, Size %3)").arg(i).arg(Fat.StartAdr[i]).arg(Fat.Size[i]);
    }
    if (!malformed.isEmpty())
        faults << QStringLiteral("Malformed entries, read as empty: ") + malformed.join(QLatin1String(", "));
    NoteHeaderFault(faults.join(QLatin1String("; ")));
}

void TMMFileStringList::NoteHeaderFault(const QString &fault)
{
    // A reading pass loads the header once per entry: the same fault is told only once.
    if (fault == FHeaderFault)
        return;
    FHeaderFault = fault;
    if (!fault.isEmpty())
        FHeaderComplaint.report(fault);
}

void TMMFileStringList::SaveFat()
{
    if (!FEnabled)
        return;
    Fat.StartAdr[0] = dataStart;
    const QByteArray bytes = Fat.toBytes();
    const qint64 size = FMMF_Handle.size();
    if (!FMMF_Handle.write(0, bytes.constData(), bytes.size()) && size > 0 && size < TMMF_FAT::Bytes)
        LogFailure(where("SaveFat"), QStringLiteral("The section holds %1 bytes, less than its header").arg(size));
}

bool TMMFileStringList::Add(const QString &Text)
{
    if (!FEnabled || Text.isEmpty() || !(FServer || FTest) || !FMMF_Handle.isValid())
        return false;
    const SharedSection::WriteLock lock = FMMF_Handle.lockForWriting();
    LoadFat();
    // A full list drops the text without a word.
    if (Fat.Count >= maxEntries)
        return false;
    Fat.StartAdr[0] = dataStart;

    const qint64 start = Fat.StartAdr[Fat.Count];
    const qint64 bytes = 2 * qint64(Text.size());
    if (!entryInside(start, bytes, FMMF_Handle.size())) {
        LogFailure(where("Add"), QStringLiteral("A text of %1 bytes does not fit into the section at offset %2; dropped")
                                   .arg(bytes)
                                   .arg(start));
        return false;
    }
    QByteArray units(bytes, Qt::Uninitialized);
    qToLittleEndian<quint16>(Text.utf16(), Text.size(), units.data());
    if (!FMMF_Handle.write(start, units.constData(), bytes))
        return false;

    Fat.Size[Fat.Count] = qint32(bytes);
    if (Fat.Count < maxEntries - 1)
        Fat.StartAdr[Fat.Count + 1] = qint32(start + bytes);
    ++Fat.Count;
    // The header goes last, so a reader that counts the entry finds its text complete.
    SaveFat();
    return true;
}

TMMFileEntries TMMFileStringList::Entries()
{
    if (!FEnabled)
        return TMMFileEntries(FMMF_Handle, TMMF_FAT());
    LoadFat();
    return TMMFileEntries(FMMF_Handle, Fat);
}

QString TMMFileEntries::GetString(int Index) const
{
    if (Index < 0 || Index >= FFat.Count)
        return QString();
    const qint64 start = FFat.StartAdr[Index];
    const qint64 bytes = FFat.Size[Index];
    // A malformed entry was told when its header was read.
    if (!entryInside(start, bytes, FSection->size()))
        return QString();
    QByteArray units(bytes, Qt::Uninitialized);
    if (!FSection->read(start, units.data(), bytes))
        return QString();
    QString text(bytes / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(units.constData(), bytes / 2, text.data());
    return text;
}

void TMMFileStringList::Clear()
{
    if (!FEnabled)
        return;
    const SharedSection::WriteLock lock = FMMF_Handle.lockForWriting();
    Fat = TMMF_FAT();
    SaveFat();
}

bool TMMFileStringList::ClearIfCount(int count)
{
    if (!FEnabled)
        return false;
    const SharedSection::WriteLock lock = FMMF_Handle.lockForWriting();
    LoadFat();
    if (Fat.Count != count)
        return false;
    Fat = TMMF_FAT();
    SaveFat();
    return true;
}

void TMMFileStringList::Init()
{
    LoadFat();
}
