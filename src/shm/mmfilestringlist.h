#pragma once
#include "mmffat.h"

#include "platform/sharedsection.h"
#include "common/repeatedcomplaint.h"

#include <QString>

// Section names shared with the companion.
inline constexpr char LiveSectionName[] = "8C841548-1936-4281-BA7E-23093C290879";
inline constexpr char TestSectionName[] = "8F3A16AF-C1A5-4F20-A910-AFA779FEA3C0";

// The entries of a section as one reading of its header describes them. Valid while
// the list that made it lives.
class TMMFileEntries
{
public:
    int Count() const { return FFat.Count; }
    // Entry Index read under this header, or an empty string.
    QString GetString(int Index) const;

private:
    friend class TMMFileStringList;
    TMMFileEntries(const SharedSection &section, const TMMF_FAT &fat) : FSection(&section), FFat(fat) {}

    const SharedSection *FSection;
    TMMF_FAT FFat;
};

// Up to 31 UTF-16 texts in a named shared section, laid out as TMMF_FAT describes.
// Roles: reader of the live section (Server false, Test false), which creates the
// section empty when it is missing; writer of the live section (Server true); writer
// and reader of the test section (Test true), which removes the section at its end.
class TMMFileStringList
{
public:
    TMMFileStringList(bool Server, bool Test);
    ~TMMFileStringList();
    TMMFileStringList(const TMMFileStringList &) = delete;
    TMMFileStringList &operator=(const TMMFileStringList &) = delete;

    // Appends one entry (writer roles): the text first, then the header counting it.
    // The header is read afresh under the section's lock, so another writer's entries
    // stay. False when the text was not stored.
    bool Add(const QString &Text);
    // Reads the header once; its count and entries go together.
    TMMFileEntries Entries();
    // Entry Index, or an empty string; the header is read fresh from the section.
    QString GetString(int Index) { return Entries().GetString(Index); }
    // Number of entries, read fresh from the section.
    int Count() { return Entries().Count(); }
    // Resets the header only (under the lock); old text bytes stay until later entries
    // overwrite them.
    void Clear();
    // Clear, only while the section still holds `count` entries: no other writer's entry
    // since is lost. False when it held another number.
    bool ClearIfCount(int count);
    // Reloads the header copy from the section.
    void Init();
    bool Enabled() const { return FEnabled; }
    // The section was removed and made again under its name since it was opened.
    bool Replaced() const;
    // Opens the section that now has the name.
    void Reopen();

private:
    void MapFile(const QString &Name);
    void LoadFat();
    void SaveFat();
    void NoteHeaderFault(const QString &fault);

    QString FName;
    SharedSection FMMF_Handle;
    TMMF_FAT Fat;
    int FSize = 32768;
    bool FEnabled = false;
    bool FServer;
    bool FTest;
    QString FHeaderFault;  // what is wrong with the header as last read; told when it changes
    // A header that keeps changing would otherwise fill the log.
    RepeatedComplaint FHeaderComplaint{QStringLiteral("TMMFileStringList.LoadFat")};
};
