#pragma once
#include "mmffat.h"

#include "platform/sharedsection.h"

#include <QString>

// Section names shared with the companion.
inline constexpr char LiveSectionName[] = "8C841548-1936-4281-BA7E-23093C290879";
inline constexpr char TestSectionName[] = "8F3A16AF-C1A5-4F20-A910-AFA779FEA3C0";

// Up to 31 UTF-16 texts in a named shared section, laid out as TMMF_FAT describes.
// Roles: reader of the live section (Server false, Test false), writer of the live
// section (Server true), writer and reader of the test section (Test true).
class TMMFileStringList
{
public:
    TMMFileStringList(bool Server, bool Test);
    ~TMMFileStringList();
    TMMFileStringList(const TMMFileStringList &) = delete;
    TMMFileStringList &operator=(const TMMFileStringList &) = delete;

    // Appends one entry (writer roles): the text first, then the header counting it.
    void Add(const QString &Text);
    // Entry Index, or an empty string; the header is read fresh from the section.
    QString GetString(int Index);
    // Number of entries, read fresh from the section.
    int Count();
    // Resets the header only; old text bytes stay until later entries overwrite them.
    void Clear();
    // Reloads the header copy from the section.
    void Init();
    bool Enabled() const { return FEnabled; }

private:
    void MapFile(const QString &Name);
    void LoadFat();
    void SaveFat();
    void LogShortSection(const QString &where) const;

    SharedSection FMMF_Handle;
    TMMF_FAT Fat;
    int FSize = 32768;
    bool FEnabled = false;
    bool FServer;
    bool FTest;
};
