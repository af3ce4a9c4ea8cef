#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// How a file that does not exist yet is written: as the Windows program writes it, or as
// a Linux user's tools expect it (UTF-8 without a byte-order mark, LF line ends).
enum class NewIniForm { Cp932CrLf, Utf8Lf };

// An INI file held in memory: read once, changed in memory, written back as a whole.
// Section and key names match without regard to case; unknown sections and keys are kept.
class TMemIniFile
{
public:
    // A missing file gives an empty object, written in `newForm`. The file is read in the
    // encoding it was written in (a byte-order mark; else UTF-8 when it holds non-ASCII text
    // valid in it; else CP932) and written back in it. A damaged file, with bytes that are no text in it, is
    // read all the same: each such byte becomes U+FFFD. Without a byte-order mark it is read
    // as UTF-8 or CP932, whichever leaves fewer such bytes. Throws Failure when it cannot be
    // read at all.
    explicit TMemIniFile(const QString &fileName, NewIniForm newForm = NewIniForm::Cp932CrLf);
    TMemIniFile(const TMemIniFile &other);
    TMemIniFile &operator=(const TMemIniFile &other);
    ~TMemIniFile();

    QString FileName() const;
    // The lines (from 1) of a damaged file that held bytes that are no text; none for a sound one.
    QList<int> DamagedLines() const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    QStringList ReadList(const QString &section, const QString &key) const;  // "a,b," -> a, b

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteList(const QString &section, const QString &key, const QStringList &items);

    bool SectionExists(const QString &section) const;  // holds at least one entry
    QStringList Sections() const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // The text UpdateFile writes.
    QString Text() const;
    // Writes the whole file (atomically, mode 0600); throws Failure when it cannot. A damaged
    // file's original bytes are first kept beside it as <file>.bad, over an older copy; when
    // they cannot be, the file stays as it is.
    void UpdateFile() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// prefix + the last three digits of index ("Address007").
QString NumberedKey(const QString &prefix, int index);
