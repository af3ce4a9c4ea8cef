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

// An encoding as the reader walks it: the length in bytes of a character by its first byte.
struct Codec
{
    const char *name;
    qsizetype (*characterLength)(uchar first);
};

const Codec Utf8Codec{"UTF-8", [](uchar first) -> qsizetype {
    return first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
}};
const Codec Cp932Codec{AnsiCodePage, [](uchar first) -> qsizetype {
    return (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC) ? 2 : 1;
}};
const Codec Utf16LeCodec{"UTF-16LE", [](uchar) -> qsizetype { return 2; }};
const Codec Utf16BeCodec{"UTF-16BE", [](uchar) -> qsizetype { return 2; }};

// Bytes read in one encoding, each byte that is no text in it as U+FFFD.
struct Reading
{
    QString text;
    QList<qsizetype> damage;  // where those bytes stand in text
    bool beyondAscii = false;  // some character beyond ASCII was read whole
};

// A whole piece in one encoding, or no value when it is not text in it.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding)
{
    // A fresh decoder each time: Qt 6.4's keeps its error state across resetState().
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

// Character by character, so that one bad byte costs that byte only: the converters
// themselves drop a cut character or write U+001A for some bytes.
Reading readLeniently(const QByteArray &bytes, const Codec &codec)
{
    Reading reading;
    reading.text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar first = uchar(bytes.at(i));
        const qsizetype length = codec.characterLength(first);
        // Control characters go through the converter: CP932's maps some of them (0x1A,
        // 0x1C, 0x7F) to others, and the file must read back as it is written.
        if (length == 1 && ((first >= 0x20 && first < 0x7F) || first == '\t' || first == '\n' || first == '\r')) {
            reading.text += QLatin1Char(char(first));
            ++i;
            continue;
        }
        const std::optional<QString> character =
            i + length <= bytes.size() ? decodeStrictly(bytes.mid(i, length), codec.name) : std::nullopt;
        if (character) {
            reading.text += *character;
            reading.beyondAscii = reading.beyondAscii || first >= 0x80;
            i += length;
        } else {
            reading.damage.append(reading.text.size());
            reading.text += QChar(QChar::ReplacementCharacter);
            ++i;
        }
    }
    return reading;
}

// The lines (from 1) of text on which the given positions stand.
QList<int> linesAt(const QString &text, const QList<qsizetype> &positions)
{
    QList<int> lines;
    int line = 1;
    qsizetype at = 0;
    for (const qsizetype position : positions) {
        for (; at < position; ++at) {
            const QChar c = text.at(at);
            const bool crLf = c == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n');
            if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !crLf))
                ++line;
        }
        if (lines.isEmpty() || lines.last() != line)
            lines.append(line);
    }
    return lines;
}

// The first line end of a text as a Linux or Windows editor left it; otherwise fallback.
QString firstLineEnd(const QString &text, const QString &fallback)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QRegularExpressionMatch match = lineEnd.match(text);
    return match.hasMatch() ? match.captured() : fallback;
}

// Each character code page 932 lacks becomes one 〓, so that the file written reads back
// as text; the converter alone would write bytes that are none.
QByteArray encodeAnsi(const QString &text)
{
    QStringEncoder encoder(AnsiCodePage, QStringEncoder::Flag::Stateless);
    const QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QStringEncoder one(AnsiCodePage, QStringEncoder::Flag::Stateless);
        const QByteArray character = one.encode(text.mid(i, length));
        bytes += one.hasError() ? QByteArray("\x81\xAC") : character;
        i += length;
    }
    return bytes;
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
    return encodeAnsi(text);
}

} // namespace

struct TMemIniFile::Data
{
    QString fileName;
    FileEncoding encoding = FileEncoding::Ansi;
    QString lineEnd = QStringLiteral("\r\n");
    QList<Section> sections;

    QList<int> damagedLines;
    QByteArray original;  // the bytes of a damaged file, kept when it is replaced

    // Reads bytes in the encoding they were written in: a byte-order mark names it; else
    // UTF-8 (as a Linux editor writes) when they hold non-ASCII text valid in it; else CP932.
    void decode(const QByteArray &bytes)
    {
        Reading reading;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            encoding = FileEncoding::Utf8Bom;
            reading = readLeniently(bytes.mid(3), Utf8Codec);
        } else if (bytes.startsWith("\xFF\xFE")) {
            encoding = FileEncoding::Utf16LeBom;
            reading = readLeniently(bytes.mid(2), Utf16LeCodec);
        } else if (bytes.startsWith("\xFE\xFF")) {
            encoding = FileEncoding::Utf16BeBom;
            reading = readLeniently(bytes.mid(2), Utf16BeCodec);
        } else {
            // Whichever leaves fewer bytes that are no text; on a tie (a sound file among
            // them) UTF-8 only when it reads text beyond ASCII, else CP932.
            Reading utf8 = readLeniently(bytes, Utf8Codec);
            Reading cp932 = readLeniently(bytes, Cp932Codec);
            if (utf8.damage.size() < cp932.damage.size()
                || (utf8.damage.size() == cp932.damage.size() && utf8.beyondAscii)) {
                encoding = FileEncoding::Utf8;
                reading = std::move(utf8);
                lineEnd = firstLineEnd(reading.text, QStringLiteral("\n"));
            } else {
                reading = std::move(cp932);
                // A Linux editor's ASCII file keeps its LF, as a UTF-8 one does: else a UTF-8
                // file that lost its last non-ASCII value would change its line ends next run.
                lineEnd = firstLineEnd(reading.text, lineEnd);
            }
        }
        damagedLines = linesAt(reading.text, reading.damage);
        if (!damagedLines.isEmpty())
            original = bytes;
        parse(reading.text);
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

TMemIniFile::TMemIniFile(const QString &fileName, NewIniForm newForm) : d(std::make_unique<Data>())
{
    d->fileName = fileName;
    QFile file(fileName);
    if (!file.exists()) {
        if (newForm == NewIniForm::Utf8Lf) {
            d->encoding = FileEncoding::Utf8;
            d->lineEnd = QStringLiteral("\n");
        }
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    d->decode(file.readAll());
}

TMemIniFile::TMemIniFile(const TMemIniFile &other) : d(std::make_unique<Data>(*other.d))
{
}

TMemIniFile &TMemIniFile::operator=(const TMemIniFile &other)
{
    *d = *other.d;
    return *this;
}

TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::FileName() const
{
    return d->fileName;
}

QList<int> TMemIniFile::DamagedLines() const
{
    return d->damagedLines;
}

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

QString TMemIniFile::Text() const
{
    return d->text();
}

void TMemIniFile::UpdateFile() const
{
    // Both hold a scrambled password: owner read/write only.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The bytes that were no text are gone from the new file; the user may still want them.
    if (!d->damagedLines.isEmpty())
        ReplaceFile(d->fileName + QStringLiteral(".bad"), d->original, ownerOnly);
    ReplaceFile(d->fileName, encodeText(d->text(), d->encoding), ownerOnly);
}

QString NumberedKey(const QString &prefix, int index)
{
    return prefix + QStringLiteral("%1").arg(qAbs(index % 1000), 3, 10, QLatin1Char('0'));
}
