#include "inifile.h"
#include "filewrite.h"
#include "ansi.h"
#include "failure.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace {

// A line inside a section: an entry (key=value) or any other text, kept as it stands.
struct Line
{
    bool isEntry = false;
    QString key;
    QString value;  // the whole text for a line that is not an entry
};

struct Section
{
    QString name;
    QList<Line> lines;
};

// How the file was stored; it is written back the same way.
enum class FileEncoding { Ansi, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

// The whole of bytes in one encoding, or no value when they are not text in it.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

// The first line end of a text as a Linux or Windows editor left it; otherwise fallback.
QString firstLineEnd(const QString &text, const QString &fallback)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QRegularExpressionMatch match = lineEnd.match(text);
    return match.hasMatch() ? match.captured() : fallback;
}

QByteArray encodeText(const QString &text, FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8:
        return QStringEncoder(QStringEncoder::Utf8).encode(text);
    case FileEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + QByteArray(QStringEncoder(QStringEncoder::Utf8).encode(text));
    case FileEncoding::Utf16LeBom:
        return "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
    case FileEncoding::Utf16BeBom:
        return "\xFE\xFF" + QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(text));
    case FileEncoding::Ansi:
        break;
    }
    return ToAnsi(text);
}

} // namespace

struct TMemIniFile::Data
{
    QString fileName;
    FileEncoding encoding = FileEncoding::Ansi;
    QString lineEnd = QStringLiteral("\r\n");
    QList<Section> sections;

    // Reads bytes in the encoding they were written in: a byte-order mark names it; else
    // UTF-8 (as a Linux editor writes) when they hold non-ASCII text valid in it; else CP932.
    void decode(const QByteArray &bytes)
    {
        std::optional<QString> text;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            encoding = FileEncoding::Utf8Bom;
            text = QStringDecoder(QStringDecoder::Utf8).decode(bytes.mid(3));
        } else if (bytes.startsWith("\xFF\xFE")) {
            encoding = FileEncoding::Utf16LeBom;
            text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
        } else if (bytes.startsWith("\xFE\xFF")) {
            encoding = FileEncoding::Utf16BeBom;
            text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
        } else if (!isAscii(bytes) && (text = decodeStrictly(bytes, "UTF-8"))) {
            encoding = FileEncoding::Utf8;
            lineEnd = firstLineEnd(*text, QStringLiteral("\n"));
        } else if ((text = decodeStrictly(bytes, AnsiCodePage))) {
            // A Linux editor's ASCII file keeps its LF, as a UTF-8 one does: else a UTF-8
            // file that lost its last non-ASCII value would change its line ends next run.
            lineEnd = firstLineEnd(*text, lineEnd);
        } else {
            // Read as anything, it would be written back garbled at the end of the run.
            throw Failure(QStringLiteral("Cannot read file \"%1\". It is neither UTF-8 nor CP932 text")
                              .arg(fileName));
        }
        parse(*text);
    }

    const Section *findSection(const QString &name) const
    {
        for (const Section &s : sections) {
            if (sameName(s.name, name))
                return &s;
        }
        return nullptr;
    }

    Section *findSection(const QString &name)
    {
        return const_cast<Section *>(std::as_const(*this).findSection(name));
    }

    const Line *findEntry(const QString &section, const QString &key) const
    {
        const Section *s = findSection(section);
        if (!s)
            return nullptr;
        for (const Line &l : s->lines) {
            if (l.isEntry && sameName(l.key, key))
                return &l;
        }
        return nullptr;
    }

    void parse(const QString &text)
    {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        Section *current = nullptr;
        for (const QString &raw : text.split(lineBreak)) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                sections.append(Section{line.mid(1, line.size() - 2), {}});
                current = &sections.last();
                continue;
            }
            if (!current)
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                current->lines.append(Line{false, QString(), line});
            else
                current->lines.append(
                    Line{true, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
        }
    }

    QString text() const
    {
        QString out;
        for (const Section &s : sections) {
            out += QLatin1Char('[') + s.name + QLatin1Char(']') + lineEnd;
            for (const Line &l : s.lines)
                out += (l.isEntry ? l.key + QLatin1Char('=') + l.value : l.value) + lineEnd;
            out += lineEnd;
        }
        return out;
    }
};

TMemIniFile::TMemIniFile(const QString &fileName) : d(std::make_unique<Data>())
{
    d->fileName = fileName;
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    d->decode(file.readAll());
}

QString TMemIniFile::FileName() const
{
    return d->fileName;
}

TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Line *entry = d->findEntry(section, key);
    return entry ? entry->value : def;
}

int TMemIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
    else if (text.startsWith(QLatin1Char('$')))
        value = static_cast<int>(text.mid(1).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool TMemIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QStringList TMemIniFile::ReadList(const QString &section, const QString &key) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return {};
    QStringList items = text.split(QLatin1Char(','));
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}

void TMemIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section *s = d->findSection(section);
    if (!s) {
        d->sections.append(Section{section, {}});
        s = &d->sections.last();
    }
    for (Line &l : s->lines) {
        if (l.isEntry && sameName(l.key, key)) {
            l = Line{true, key, value};
            return;
        }
    }
    s->lines.append(Line{true, key, value});
}

void TMemIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TMemIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteList(const QString &section, const QString &key, const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + QLatin1Char(',');
    WriteString(section, key, text);
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    const Section *s = d->findSection(section);
    return s && std::any_of(s->lines.cbegin(), s->lines.cend(), [](const Line &l) { return l.isEntry; });
}

QStringList TMemIniFile::Sections() const
{
    QStringList names;
    for (const Section &s : d->sections)
        names.append(s.name);
    return names;
}

void TMemIniFile::EraseSection(const QString &section)
{
    d->sections.removeIf([&](const Section &s) { return sameName(s.name, section); });
}

void TMemIniFile::DeleteKey(const QString &section, const QString &key)
{
    if (Section *s = d->findSection(section))
        s->lines.removeIf([&](const Line &l) { return l.isEntry && sameName(l.key, key); });
}

void TMemIniFile::UpdateFile() const
{
    // The file holds a scrambled password: owner read/write only.
    ReplaceFile(d->fileName, encodeText(d->text(), d->encoding), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString NumberedKey(const QString &prefix, int index)
{
    return prefix + QStringLiteral("%1").arg(qAbs(index % 1000), 3, 10, QLatin1Char('0'));
}
