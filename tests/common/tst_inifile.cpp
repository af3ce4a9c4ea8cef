/*
 * Tests for the in-memory settings file class TMemIniFile and the NumberedKey helper. Before each
 * run, init gives the test a fresh temporary folder. A test writes exact bytes to a file, opens it
 * with TMemIniFile, reads or changes values, calls UpdateFile, and then compares the bytes written
 * back. This checks encoding detection (byte order mark, UTF-8, CP932), line ends,
 * case-insensitive lookup, damaged bytes, permissions and error reporting at the byte level.
 * FileSizeLimit lowers the process's file size limit to imitate a full disk, and a Failure checked
 * through failureText is how write errors are expected to surface.
 */
#include "common/failure.h"
#include "common/inifile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A disk with room for `bytes` more bytes in any file this process writes, while it lives.
class FileSizeLimit
{
public:
    // Saves the current limits, then lowers only the soft limit to bytes and keeps the hard one.
    // With SIGXFSZ ignored, a write past the limit returns an error to the writer rather than
    // ending the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limits and the earlier SIGXFSZ handler, so later writes in the process
    // run without the limit.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    // Not copyable: a copy's destructor would restore the limits and the handler a second time.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // Soft and hard limits as they were at construction, written back by the destructor.
    rlimit m_saved{};
    // The handler std::signal returned, restored by the destructor.
    void (*m_savedHandler)(int);
};

} // namespace

// Each slot with a _data partner runs once per row that partner adds, and init gives every run its
// own empty folder.
class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsAndWritesBackByTheRules_data();
    void readsAndWritesBackByTheRules();
    void readsCp932WithoutBom();
    void handWrittenUtf8KeepsItsForm_data();
    void handWrittenUtf8KeepsItsForm();
    void utf8FileLosingItsLastJapaneseValueKeepsItsForm();
    void damagedFileIsReadLeniently_data();
    void damagedFileIsReadLeniently();
    void writingKeepsADamagedOriginalBeside_data();
    void writingKeepsADamagedOriginalBeside();
    void damagedFileStaysWholeWhenItsOriginalCannotBeKept();
    void newFileTakesItsMakersFormAndIsPrivate_data();
    void newFileTakesItsMakersFormAndIsPrivate();
    void values_data();
    void values();
    void listsRoundTrip_data();
    void listsRoundTrip();
    void sections();
    void numberedKey_data();
    void numberedKey();
    void unwritableFileThrows();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();

private:
    QByteArray readBytes(const QString &name);
    void writeBytes(const QString &name, const QByteArray &bytes);
    // Full path of name inside the current run's folder; only valid after init has run.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Replaced by init before every run; the previous QTemporaryDir is destroyed and removes its
    // folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns a marker text instead of failing, so a missing file shows up as a mismatch in the
// QCOMPARE that uses the result.
QByteArray TestIniFile::readBytes(const QString &name)
{
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Creates or truncates the file. The QVERIFY and QCOMPARE here only return from this helper, so a
// failure marks the test failed but the caller keeps going.
void TestIniFile::writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Each row pairs a leading byte order mark with the encoding of the text after it. The CP932 row
// has no mark, so that file has to be recognised from its content alone.
void TestIniFile::readsAndWritesBackByTheRules_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << QByteArray("UTF-16LE");
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << QByteArray("UTF-16BE");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") << QByteArray("UTF-8");
    QTest::newRow("CP932") << QByteArray() << QByteArray("windows-31j");
}

// One file mixes the cases the reader must handle: entries and comments before any section, padded
// keys and values, blank and indented comment lines, a lone LF ending, a line without '=', and
// Japanese text. The test checks the lookups and the exact text written back.
void TestIniFile::readsAndWritesBackByTheRules()
{
    QFETCH(QByteArray, bom);
    QFETCH(QByteArray, encoding);
    const QString original = QStringLiteral(
        "; settings\r\n"
        "Stray=before any section\r\n"
        "[SendMail]\r\n"
        "  ConMagValue = 12  \r\n"
        "\r\n"
        "   ; indented comment\r\n"
        "MAGENABLED=1\n"
        "loose line\r\n"
        "[Unknown]\r\n"
        "Foo =  三陸沖 の 地震 \r\n"
        "[AddressList]\r\n"
        "AddressCount=1\r\n"
        "Address000=a@example.com\r\n");
    QStringEncoder encoder(encoding.constData());
    QVERIFY(encoder.isValid());
    writeBytes(QStringLiteral("Rumbla.ini"), bom + QByteArray(encoder.encode(original)));

    {
        TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
        // Sections come in file order with their original spelling; the comment and the stray
        // entry before the first header form no section.
        QCOMPARE(ini.Sections(), QStringList({"SendMail", "Unknown", "AddressList"}));
        // Section and key names match regardless of case, and padding around both key and value is
        // trimmed, so '  ConMagValue = 12  ' reads as 12.
        QCOMPARE(ini.ReadInteger(QStringLiteral("sendmail"), QStringLiteral("conmagvalue"), 0), 12);
        QCOMPARE(ini.ReadBool(QStringLiteral("SENDMAIL"), QStringLiteral("MagEnabled"), false), true);
        QCOMPARE(ini.ReadString(QStringLiteral("Unknown"), QStringLiteral("foo"), QString()),
                 QStringLiteral("三陸沖 の 地震"));
        // An entry before the first header cannot be reached, not even through an empty section
        // name.
        QCOMPARE(ini.ReadString(QString(), QStringLiteral("Stray"), QStringLiteral("none")),
                 QStringLiteral("none"));
        // A line without '=' is kept in the file but is not an entry.
        QCOMPARE(ini.ReadString(QStringLiteral("SendMail"), QStringLiteral("loose line"),
                                QStringLiteral("none")),
                 QStringLiteral("none"));

        // Overwriting a key keeps its place and spelling, a new key goes to the end of its
        // section, and a new section goes to the end of the file.
        ini.WriteInteger(QStringLiteral("SendMail"), QStringLiteral("ConMagValue"), 14);
        ini.WriteBool(QStringLiteral("SendMail"), QStringLiteral("ShindoEnabled"), true);
        ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle"), QStringLiteral("地震"));
        ini.UpdateFile();
    }

    // Expected text: comments, blank lines and the lines before the first header are dropped.
    // Entries are rewritten as trimmed key=value, every line ends in CR LF (including the one that
    // was LF), and each section is followed by one empty line.
    const QString written = QStringLiteral(
        "[SendMail]\r\n"
        "ConMagValue=14\r\n"
        "MAGENABLED=1\r\n"
        "loose line\r\n"
        "ShindoEnabled=1\r\n"
        "\r\n"
        "[Unknown]\r\n"
        "Foo=三陸沖 の 地震\r\n"
        "\r\n"
        "[AddressList]\r\n"
        "AddressCount=1\r\n"
        "Address000=a@example.com\r\n"
        "\r\n"
        "[Contents]\r\n"
        "SubjectTitle=地震\r\n"
        "\r\n");
    const QByteArray bytes = readBytes(QStringLiteral("Rumbla.ini"));
    // The same byte order mark is written back; for CP932 bom is empty, so no mark is expected.
    QCOMPARE(bytes.left(bom.size()), bom);
    QStringDecoder decoder(encoding.constData(), QStringDecoder::Flag::Stateless);
    // Comparing decoded text first gives a readable difference on failure; the byte compare after
    // it also catches differences that decoding would hide.
    QCOMPARE(QString(decoder.decode(bytes.mid(bom.size()))), written);
    QCOMPARE(bytes, bom + QByteArray(encoder.encode(written)));
}

// With no byte order mark, these bytes must be taken as CP932 for the values to read as the
// comment above gives them.
void TestIniFile::readsCp932WithoutBom()
{
    // 緊急地震, ①～ and 東京都２３区 in code page 932.
    writeBytes(QStringLiteral("Rumbla.ini"),
               "[Contents]\r\n"
               "SubjectTitle2=\x8B\xD9\x8B\x7D\x92\x6E\x90\x6B\r\n"
               "Mark=\x87\x40\x81\x60\r\n"
               "Area=\x93\x8C\x8B\x9E\x93\x73\x82\x51\x82\x52\x8B\xE6\r\n");
    TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
    QCOMPARE(ini.ReadString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle2"), QString()),
             QStringLiteral("緊急地震"));
    QCOMPARE(ini.ReadString(QStringLiteral("Contents"), QStringLiteral("Mark"), QString()),
             QStringLiteral("①～"));
    QCOMPARE(ini.ReadString(QStringLiteral("Contents"), QStringLiteral("Area"), QString()),
             QStringLiteral("東京都２３区"));
}

// A mark-less file with non-ASCII text stays UTF-8 when written back. One holding only ASCII is
// written back as CP932, whose ASCII bytes are the same. Both keep LF or CR LF as found.
void TestIniFile::handWrittenUtf8KeepsItsForm_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("encoding");  // in which it is written back
    QTest::addColumn<QByteArray>("writtenLineEnd");
    QTest::newRow("UTF-8, LF") << QByteArray("\n") << QByteArray("UTF-8") << QByteArray("\n");
    QTest::newRow("UTF-8, CR LF") << QByteArray("\r\n") << QByteArray("UTF-8") << QByteArray("\r\n");
    QTest::newRow("ASCII alone is CP932, LF kept") << QByteArray("\n") << QByteArray("windows-31j") << QByteArray("\n");
    QTest::newRow("ASCII alone is CP932, CR LF kept") << QByteArray("\r\n") << QByteArray("windows-31j") << QByteArray("\r\n");
}

void TestIniFile::handWrittenUtf8KeepsItsForm()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, writtenLineEnd);
    // The CP932 rows use plain ASCII text, so the file cannot be told apart from CP932 when it is
    // read.
    const bool ascii = encoding != "UTF-8";
    const QString title = ascii ? QStringLiteral("Quake") : QStringLiteral("緊急地震速報 ①");
    const QString subject = ascii ? QStringLiteral("Epicenter,M,") : QStringLiteral("震央地名,マグニチュード,");
    // Built as UTF-8 with no byte order mark.
    const QByteArray file = "[Contents]" + lineEnd + "SubjectTitle2=" + title.toUtf8() + lineEnd + "Subject="
                            + subject.toUtf8() + lineEnd;
    writeBytes(QStringLiteral("Rumbla.ini"), file);

    {
        TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
        QCOMPARE(ini.ReadString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle2"), QString()), title);
        // ReadList treats the trailing comma as the end of the list, so 'Epicenter,M,' gives
        // Epicenter and M, which join back to subject without its last character.
        QCOMPARE(ini.ReadList(QStringLiteral("Contents"), QStringLiteral("Subject")).join(','), subject.chopped(1));
        ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle"), QStringLiteral("地震"));
        ini.UpdateFile();
    }
    // The expected text is written with LF and then switched to the row's line end; the final
    // empty line is the separator UpdateFile puts after each section.
    const QString written = QStringLiteral("[Contents]\nSubjectTitle2=%1\nSubject=%2\nSubjectTitle=地震\n\n")
                                .arg(title, subject)
                                .replace(QLatin1String("\n"), QString::fromLatin1(writtenLineEnd));
    // For the ASCII rows the added 地震 is the only non-ASCII text, and it must come out in CP932
    // bytes rather than UTF-8.
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), QByteArray(QStringEncoder(encoding.constData()).encode(written)));
}

// Once written in ASCII it reads as CP932; its line ends must not change on the next run.
void TestIniFile::utf8FileLosingItsLastJapaneseValueKeepsItsForm()
{
    // Starts as mark-less UTF-8 with LF; replacing its only non-ASCII value leaves pure ASCII,
    // still written with LF.
    writeBytes(QStringLiteral("Rumbla.ini"), "[Contents]\nSubjectTitle=地震\n");
    const QString name = path(QStringLiteral("Rumbla.ini"));
    {
        TMemIniFile ini(name);
        ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle"), QStringLiteral("Quake"));
        ini.UpdateFile();
    }
    const QByteArray written = readBytes(QStringLiteral("Rumbla.ini"));
    QCOMPARE(written, QByteArray("[Contents]\nSubjectTitle=Quake\n\n"));
    // Opening and writing with no change, as a later run would, must give exactly the bytes of the
    // first write.
    TMemIniFile(name).UpdateFile();
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), written);
}

namespace {

// A hand-written settings file, one entry or comment a line.
const QStringList HandWritten = {
    QStringLiteral("; written by hand"),
    QStringLiteral("[SendMail]"),
    QStringLiteral("AccountCount=1"),
    QStringLiteral("[AddressList]"),
    QStringLiteral("AddressCount=2"),
    QStringLiteral("Address000=taro@example.jp"),
    QStringLiteral("Address001=hanako@example.jp"),
    QStringLiteral("[Account000]"),
    QStringLiteral("Name=中継"),
    QStringLiteral("Server=127.0.0.1"),
    QStringLiteral("[Contents]"),
    QStringLiteral("SubjectTitle=緊急地震"),
};

// HandWritten in encoding after bom, with damage at the end of line `damaged` (from 1); a
// file cut there ends with the damage.
QByteArray damagedFile(const QByteArray &bom, const QByteArray &encoding, int damaged, const QByteArray &damage)
{
    // Every line and the CR LF between lines are encoded in the target encoding; for UTF-16 the
    // line end is four bytes.
    QStringEncoder encoder(encoding.constData());
    const QByteArray lineEnd = encoder.encode(QStringLiteral("\r\n"));
    QByteArray bytes = bom;
    for (int i = 0; i < HandWritten.size(); ++i) {
        bytes += encoder.encode(HandWritten[i]);
        // The damage goes after the line's text and before its line end, so it lands inside that
        // line's value or comment.
        if (i + 1 == damaged)
            bytes += damage;
        // The line end is left out only after the last line, and only when the damage is on that
        // line, which leaves the file cut off right after the damage. Example: damaged 12 of 12
        // lines ends the file with the damage bytes.
        if (i + 1 < HandWritten.size() || damaged != HandWritten.size())
            bytes += lineEnd;
    }
    return bytes;
}

} // namespace

// Each byte that is no text becomes U+FFFD; every other entry reads as written.
void TestIniFile::damagedFileIsReadLeniently_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("damagedValue");  // the entry of that line as read

    // Damage in a comment changes no entry, so the empty damagedValue is never compared.
    QTest::newRow("UTF-8, lone E9 in a comment")
        << damagedFile({}, "UTF-8", 1, "\xE9") << 1 << QString();
    QTest::newRow("CP932, lone E9 in a comment")
        << damagedFile({}, "windows-31j", 1, "\xE9") << 1 << QString();
    QTest::newRow("UTF-8, inside an account line")
        << damagedFile({}, "UTF-8", 10, "\xFF") << 10 << QStringLiteral("127.0.0.1\uFFFD");
    QTest::newRow("CP932, inside a recipient line")
        << damagedFile({}, "windows-31j", 6, "\x80") << 6 << QStringLiteral("taro@example.jp\uFFFD");
    // Two stray bytes of a three-byte character give two U+FFFD, one per byte.
    QTest::newRow("UTF-8, cut mid-character")  // 報 is E5 A0 B1
        << damagedFile({}, "UTF-8", 12, "\xE5\xA0") << 12 << QStringLiteral("緊急地震\uFFFD\uFFFD");
    QTest::newRow("CP932, cut mid-character")  // 報 is 95 F1
        << damagedFile({}, "windows-31j", 12, "\x95") << 12 << QStringLiteral("緊急地震\uFFFD");
    QTest::newRow("UTF-8 with BOM, inside an account line")
        << damagedFile("\xEF\xBB\xBF", "UTF-8", 9, "\xC0") << 9 << QStringLiteral("中継\uFFFD");
    // One odd trailing byte cannot form a UTF-16 code unit and reads as a single U+FFFD.
    QTest::newRow("UTF-16 with BOM, cut mid-character")
        << damagedFile("\xFF\xFE", "UTF-16LE", 12, "\x31") << 12 << QStringLiteral("緊急地震\uFFFD");
}

// Reads back every entry of HandWritten and checks three things: only the damaged line differs,
// DamagedLines names exactly that line (counted from 1), and reading alone leaves the file's bytes
// untouched.
void TestIniFile::damagedFileIsReadLeniently()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, damagedValue);
    writeBytes(QStringLiteral("Rumbla.ini"), bytes);

    const TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
    QCOMPARE(ini.DamagedLines(), QList<int>{line});
    QString section;
    for (int i = 0; i < HandWritten.size(); ++i) {
        const QString &text = HandWritten[i];
        // Headers are tracked by stripping the brackets, so each entry is looked up under the
        // section it appears in.
        if (text.startsWith(QLatin1Char('['))) {
            section = text.mid(1, text.size() - 2);
            continue;
        }
        // Lines without '=' are comments here and are skipped.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // i + 1 turns the zero-based index into the one-based line number that damagedFile and
        // DamagedLines use.
        const QString expected = i + 1 == line ? damagedValue : text.mid(eq + 1);
        QCOMPARE(ini.ReadString(section, text.left(eq), QStringLiteral("<missing>")), expected);
    }
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), bytes);
}

// The file written holds text only: a character CP932 lacks (U+FFFD among them) becomes 〓.
// Before a damaged file is replaced its original bytes go beside it, over any older copy.
void TestIniFile::writingKeepsADamagedOriginalBeside_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("olderCopy");  // Rumbla.ini.bad before; empty: none
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("copy");  // Rumbla.ini.bad after; empty: none

    const QByteArray soundCp932 = "[Contents]\r\nSubjectTitle=\x92\x6E\r\n";  // 地
    const QByteArray cutCp932 = "[Contents]\r\nSubjectTitle=\x92\x6E\x90";     // 地 and half of 震
    const QByteArray damagedUtf8 = "[Contents]\nSubjectTitle=地\xFF\n";
    // Every row adds a value containing U+1F600. CP932 rows write it as 〓; the UTF-8 row keeps it,
    // as it keeps the U+FFFD that stands for the bad byte.
    QTest::newRow("sound file: no copy")
        << soundCp932 << QByteArray() << QByteArray("windows-31j")
        << QStringLiteral("[Contents]\r\nSubjectTitle=地\r\nSubjectTitle2=緊急〓\r\n\r\n") << QByteArray();
    // The cut leaves one byte that is not text, read as U+FFFD and written as 〓; the missing final
    // line end is supplied as CR LF.
    QTest::newRow("damaged CP932: copy kept, damage written as 〓")
        << cutCp932 << QByteArray() << QByteArray("windows-31j")
        << QStringLiteral("[Contents]\r\nSubjectTitle=地〓\r\nSubjectTitle2=緊急〓\r\n\r\n") << cutCp932;
    // Line ends follow the original file, LF here.
    QTest::newRow("damaged UTF-8: an older copy is replaced")
        << damagedUtf8 << QByteArray("[Contents]\nolder damage\xFF\n") << QByteArray("UTF-8")
        << QStringLiteral("[Contents]\nSubjectTitle=地\uFFFD\nSubjectTitle2=緊急\U0001F600\n\n") << damagedUtf8;
}

// Writes the original and any older .bad copy, adds one value, then checks the rewritten bytes,
// that the new file reads with no damaged lines, and whether a .bad copy exists holding the
// original bytes.
void TestIniFile::writingKeepsADamagedOriginalBeside()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, olderCopy);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, written);
    QFETCH(QByteArray, copy);
    writeBytes(QStringLiteral("Rumbla.ini"), original);
    if (!olderCopy.isEmpty())
        writeBytes(QStringLiteral("Rumbla.ini.bad"), olderCopy);
    {
        TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
        ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle2"), QStringLiteral("緊急\U0001F600"));
        ini.UpdateFile();
    }
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), QByteArray(QStringEncoder(encoding.constData()).encode(written)));
    // Reopening shows the written file decodes cleanly: 〓 and U+FFFD are ordinary characters once
    // written.
    QCOMPARE(TMemIniFile(path(QStringLiteral("Rumbla.ini"))).DamagedLines(), QList<int>());
    if (copy.isEmpty()) {
        QVERIFY(!QFile::exists(path(QStringLiteral("Rumbla.ini.bad"))));
    } else {
        QCOMPARE(readBytes(QStringLiteral("Rumbla.ini.bad")), copy);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // The copy must carry no read or write bits for group or others.
        QCOMPARE(QFile::permissions(path(QStringLiteral("Rumbla.ini.bad"))) & others, QFileDevice::Permissions());
    }
}

// A folder takes the .bad name, so the original cannot be copied there. UpdateFile must then throw
// a Failure naming that path and leave the damaged file's bytes as they were.
void TestIniFile::damagedFileStaysWholeWhenItsOriginalCannotBeKept()
{
    const QByteArray original = "[Contents]\nSubjectTitle=\xFF\n";
    writeBytes(QStringLiteral("Rumbla.ini"), original);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Rumbla.ini.bad")));
    TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
    ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle"), QStringLiteral("地震"));
    try {
        ini.UpdateFile();
        // Reached only if UpdateFile returns normally.
        QFAIL("UpdateFile did not throw");
    } catch (const Failure &e) {
        QVERIFY2(failureText(e).contains(QLatin1String("Rumbla.ini.bad")), e.what());
    }
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), original);
}

// Each row gives the NewIniForm that the maker passes and the exact bytes of the new file: the
// CP932 row uses CR LF, the UTF-8 row uses LF and no mark.
void TestIniFile::newFileTakesItsMakersFormAndIsPrivate_data()
{
    QTest::addColumn<NewIniForm>("form");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("CP932, CR LF") << NewIniForm::Cp932CrLf
                                  << QByteArray("[Contents]\r\nSubjectTitle2=\x8B\xD9\x8B\x7D\x92\x6E\x90\x6B\r\n\r\n");
    QTest::newRow("UTF-8, LF, no BOM") << NewIniForm::Utf8Lf
                                       << QByteArray("[Contents]\nSubjectTitle2=緊急地震\n\n");
}

void TestIniFile::newFileTakesItsMakersFormAndIsPrivate()
{
    QFETCH(NewIniForm, form);
    QFETCH(QByteArray, written);
    // The form matters only while the file does not exist; constructing reads nothing and creates
    // no file.
    TMemIniFile ini(path(QStringLiteral("Rumbla.ini")), form);
    QCOMPARE(ini.Sections(), QStringList());
    QVERIFY(!QFile::exists(path(QStringLiteral("Rumbla.ini"))));
    ini.WriteString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle2"), QStringLiteral("緊急地震"));
    ini.UpdateFile();
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), written);
    // Once it exists, the file keeps its own form whoever opens it.
    TMemIniFile again(path(QStringLiteral("Rumbla.ini")), NewIniForm::Cp932CrLf);
    QCOMPARE(again.ReadString(QStringLiteral("Contents"), QStringLiteral("SubjectTitle2"), QString()), QStringLiteral("緊急地震"));
    again.UpdateFile();
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), written);
    // The mask covers owner read and write, owner execute, and group and other read and write.
    // Only owner read and write may be set, which is mode 0600 in these bits.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOwner;
    QCOMPARE(QFile::permissions(path(QStringLiteral("Rumbla.ini"))) & (ownerOnly | others), ownerOnly);

    // A file that was open to others becomes private when it is written again.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("Rumbla.ini")),
                                  ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // ini writes the same content again, so this check is on permissions alone.
    ini.UpdateFile();
    QCOMPARE(QFile::permissions(path(QStringLiteral("Rumbla.ini"))) & (ownerOnly | others), ownerOnly);
}

// Integers take decimal, 0x/0X hex or $ hex, and anything else gives the default. ReadBool is
// false only for a value that reads as integer 0, and gives its default when there is no integer.
// ReadString returns the trimmed text, even empty, and the default only when the key is missing.
void TestIniFile::values_data()
{
    QTest::addColumn<QString>("line");  // the entry line; empty: no entry at all
    QTest::addColumn<int>("asInt");     // default 77
    QTest::addColumn<bool>("boolIfDefaultTrue");
    QTest::addColumn<bool>("boolIfDefaultFalse");
    QTest::addColumn<QString>("asString");  // default "def"

    QTest::newRow("missing") << QString() << 77 << true << false << "def";
    QTest::newRow("empty") << "K=" << 77 << true << false << "";
    QTest::newRow("zero") << "K=0" << 0 << false << false << "0";
    QTest::newRow("one") << "K=1" << 1 << true << true << "1";
    QTest::newRow("two") << "K=2" << 2 << true << true << "2";
    QTest::newRow("negative") << "K=-3" << -3 << true << true << "-3";
    QTest::newRow("blanks trimmed") << "k =  42  " << 42 << true << true << "42";
    QTest::newRow("0x hex") << "K=0x1F" << 31 << true << true << "0x1F";
    QTest::newRow("0X hex") << "K=0X1f" << 31 << true << true << "0X1f";
    QTest::newRow("dollar hex") << "K=$FF" << 255 << true << true << "$FF";
    QTest::newRow("dollar zero") << "K=$0" << 0 << false << false << "$0";
    QTest::newRow("bare 0x") << "K=0x" << 77 << true << false << "0x";
    QTest::newRow("text") << "K=yes" << 77 << true << false << "yes";
    QTest::newRow("fraction") << "K=1.5" << 77 << true << false << "1.5";
    // Only the first '=' splits key from value.
    QTest::newRow("value with =") << "K=a=b" << 77 << true << false << "a=b";
}

// The line is written as Latin-1, which covers every row. The missing row leaves an empty line, so
// [S] has no K.
void TestIniFile::values()
{
    QFETCH(QString, line);
    QFETCH(int, asInt);
    QFETCH(bool, boolIfDefaultTrue);
    QFETCH(bool, boolIfDefaultFalse);
    QFETCH(QString, asString);
    writeBytes(QStringLiteral("v.ini"), "[S]\r\n" + line.toLatin1() + "\r\n");
    TMemIniFile ini(path(QStringLiteral("v.ini")));
    const QString s = QStringLiteral("S"), k = QStringLiteral("K");
    QCOMPARE(ini.ReadInteger(s, k, 77), asInt);
    QCOMPARE(ini.ReadBool(s, k, true), boolIfDefaultTrue);
    QCOMPARE(ini.ReadBool(s, k, false), boolIfDefaultFalse);
    QCOMPARE(ini.ReadString(s, k, QStringLiteral("def")), asString);
}

// WriteList stores each item followed by a comma, so ['a','','b'] becomes 'a,,b,' and an empty
// list becomes an empty string.
void TestIniFile::listsRoundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty list") << QStringList() << "";
    QTest::newRow("two items") << QStringList({"地震 ID", "報番号"}) << "地震 ID,報番号,";
    QTest::newRow("empty item between") << QStringList({"a", "", "b"}) << "a,,b,";
    QTest::newRow("one empty item") << QStringList({""}) << ",";
}

// Checks the stored text before writing, then reads the list back through a new instance after
// UpdateFile, with the key in different case.
void TestIniFile::listsRoundTrip()
{
    QFETCH(QStringList, items);
    QFETCH(QString, stored);
    {
        TMemIniFile ini(path(QStringLiteral("l.ini")));
        ini.WriteList(QStringLiteral("Contents"), QStringLiteral("Items"), items);
        QCOMPARE(ini.ReadString(QStringLiteral("Contents"), QStringLiteral("Items"), QStringLiteral("-")),
                 stored);
        ini.UpdateFile();
    }
    TMemIniFile ini(path(QStringLiteral("l.ini")));
    QCOMPARE(ini.ReadList(QStringLiteral("Contents"), QStringLiteral("items")), items);

    // A value written by hand without the trailing comma reads the same.
    if (stored.size() > 1) {
        // The size check skips '' and ','; 'a,,b' without its comma must still give three items.
        ini.WriteString(QStringLiteral("Contents"), QStringLiteral("Items"), stored.chopped(1));
        QCOMPARE(ini.ReadList(QStringLiteral("Contents"), QStringLiteral("Items")), items);
    }
}

// SectionExists ignores case and is false for a section with no entries, even though that header
// and its loose line are kept and written back.
void TestIniFile::sections()
{
    writeBytes(QStringLiteral("s.ini"),
               "[Account000]\r\nName=a\r\nPort=25\r\n"
               "[LooseOnly]\r\nno entries here\r\n"
               "[Account001]\r\nName=b\r\n");
    TMemIniFile ini(path(QStringLiteral("s.ini")));
    QVERIFY(ini.SectionExists(QStringLiteral("account000")));
    QVERIFY(!ini.SectionExists(QStringLiteral("LooseOnly")));
    QVERIFY(!ini.SectionExists(QStringLiteral("Account002")));

    // DeleteKey and EraseSection match names regardless of case; the write after erasing gives
    // Account001 a section again that holds only the new entry.
    ini.DeleteKey(QStringLiteral("Account000"), QStringLiteral("NAME"));
    ini.EraseSection(QStringLiteral("ACCOUNT001"));
    ini.WriteString(QStringLiteral("Account001"), QStringLiteral("Name"), QStringLiteral("c"));
    ini.UpdateFile();
    QCOMPARE(readBytes(QStringLiteral("s.ini")),
             QByteArray("[Account000]\r\nPort=25\r\n\r\n"
                        "[LooseOnly]\r\nno entries here\r\n\r\n"
                        "[Account001]\r\nName=c\r\n\r\n"));
}

// NumberedKey pads the index to three digits and, as the 1000 and 1234 rows show, keeps only the
// last three.
void TestIniFile::numberedKey_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::newRow("0") << 0 << "Address000";
    QTest::newRow("7") << 7 << "Address007";
    QTest::newRow("42") << 42 << "Address042";
    QTest::newRow("999") << 999 << "Address999";
    QTest::newRow("1000") << 1000 << "Address000";
    QTest::newRow("1234") << 1234 << "Address234";
}

void TestIniFile::numberedKey()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    QCOMPARE(NumberedKey(QStringLiteral("Address"), index), key);
}

// Constructing and writing in memory do not fail on the missing folder; only UpdateFile reports
// it, naming the path as given.
void TestIniFile::unwritableFileThrows()
{
    TMemIniFile ini(path(QStringLiteral("missing-folder/Rumbla.ini")));
    ini.WriteBool(QStringLiteral("SendMail"), QStringLiteral("InfoToLog"), true);
    try {
        ini.UpdateFile();
        QFAIL("UpdateFile did not throw");
    } catch (const Failure &e) {
        QVERIFY2(failureText(e).contains(QLatin1String("missing-folder/Rumbla.ini")), e.what());
    }
}

// room is the soft file size limit in bytes: 0 stops the first byte, and 64 is less than the new
// content needs.
void TestIniFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("room");
    QTest::newRow("no room at all") << 0;
    QTest::newRow("less room than the file needs") << 64;
}

// UpdateFile must report the failed write as a Failure naming the file, leave the old bytes in
// place, and leave no other file in the folder.
void TestIniFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, room);
    const QByteArray old = "[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\n"
                           "[Account000]\r\nName=relay\r\nServer=smtp.example.jp\r\n"
                           "FromAddress=rumbla@example.jp\r\n";
    writeBytes(QStringLiteral("Rumbla.ini"), old);
    TMemIniFile ini(path(QStringLiteral("Rumbla.ini")));
    ini.WriteString(QStringLiteral("Account000"), QStringLiteral("FromName"), QStringLiteral("Rumbla relay"));
    bool thrown = false;
    {
        // Scoped so the limit and the ignored SIGXFSZ end before the checks below run.
        const FileSizeLimit limit{rlim_t(room)};
        try {
            ini.UpdateFile();
        } catch (const Failure &e) {
            // Only a Failure naming the file counts; any other outcome leaves thrown false.
            thrown = failureText(e).contains(QLatin1String("Rumbla.ini"));
        }
    }
    QVERIFY2(thrown, "a write that did not fit was not reported");
    QCOMPARE(readBytes(QStringLiteral("Rumbla.ini")), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Rumbla.ini"});
}

QTEST_MAIN(TestIniFile)

#include "tst_inifile.moc"
