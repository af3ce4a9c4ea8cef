/*
 * Tests TMMFileStringList, a list of up to 31 text entries kept in a 32768-byte section file, by
 * checking both its methods and the raw bytes of the file. A list built with true as its first
 * argument is a writer that stores through Add and Clear, while a reader only loads the header and
 * reads; the second argument picks the test section instead of the live one. The section begins
 * with a count, 32 start offsets and 32 byte sizes, and UTF-16LE text follows from byte 260. Both
 * section files are removed before and after every test, and the captured log page is emptied
 * before each one.
 */
#include "logcapture.h"
#include "sectionfile.h"

#include "shm/mmfilestringlist.h"

#include <QTest>

#include <QDeadlineTimer>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

class TestMMFileStringList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { removeSections(); }
    void newSectionCountsZero();
    void holdsThirtyOneEntries();
    void textRoundTrips_data();
    void textRoundTrips();
    void clearResetsTheHeaderOnly();
    void readerCreatesItsMissingSection();
    void readerFollowsTheWriter();
    void initLoadsTheHeaderOfAnotherWriter();
    void readerNeverWrites();
    void twoWritersKeepEachOthersLines();
    void malformedEntryReadsAsEmpty_data();
    void malformedEntryReadsAsEmpty();
    void malformedCountIsBounded_data();
    void malformedCountIsBounded();
    void headerFaultIsToldOnceThenHeldBack();
    void sectionShrunkDuringPassesIsSurvived();
    void textThatDoesNotFitIsRefused();
    void testSectionGoesWithItsList();
    void foreignSectionIsRefused();

private:
    static void removeSections();
    // Captures the program's log for the whole test object; tests count its lines by source name
    // or read its error lines.
    LogCapture m_log;
};

namespace {

// The header holds a 4-byte count, then 32 starts and 32 sizes of 4 bytes each, so text begins at
// 4 + 128 + 128 = 260. The patches below therefore write slot 1's start at 4 + 4 and its size at
// 132 + 4.
constexpr int sectionSize = 32768;
constexpr int dataStart = 260;

// Prefix of the log source names the tests count, as in label + LoadFat.
const QString label = QStringLiteral("TMMFileStringList.");

QString entry(int i)
{
    return QStringLiteral("entry %1").arg(i);
}

} // namespace

// Deleting both files makes every test create its section anew.
void TestMMFileStringList::removeSections()
{
    QFile::remove(SectionFile::path(LiveSectionName));
    QFile::remove(SectionFile::path(TestSectionName));
}

void TestMMFileStringList::init()
{
    removeSections();
    // Lines captured by an earlier test would otherwise be counted by this one.
    m_log.pageLines.clear();
}

void TestMMFileStringList::newSectionCountsZero()
{
    // A fresh test section is all zeros, so its count is 0 and an index past the count reads as an
    // empty string.
    TMMFileStringList list(true, true);
    QVERIFY(list.Enabled());
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.GetString(0), QString());
    QCOMPARE(SectionFile::bytes(TestSectionName), QByteArray(sectionSize, '\0'));
}

void TestMMFileStringList::holdsThirtyOneEntries()
{
    TMMFileStringList list(true, true);
    // The 32nd Add leaves the count at 31: only 31 entries are kept, although the header has 32
    // slots.
    for (int i = 0; i < 32; ++i)
        list.Add(entry(i));
    QCOMPARE(list.Count(), 31);
    for (int i = 0; i < 31; ++i)
        QCOMPARE(list.GetString(i), entry(i));
    QCOMPARE(list.GetString(31), QString());

    const QByteArray section = SectionFile::bytes(TestSectionName);
    QCOMPARE(SectionFile::count(section), 31);
    // Entries lie end to end: each start is the previous start plus the previous byte size,
    // beginning at 260.
    int start = dataStart;
    for (int i = 0; i < 31; ++i) {
        QCOMPARE(SectionFile::startAdr(section, i), start);
        start += SectionFile::size(section, i);
    }
    // Slot 31 is never filled and stays zero.
    QCOMPARE(SectionFile::startAdr(section, 31), 0);
    QCOMPARE(SectionFile::size(section, 31), 0);
    // The 32nd entry is refused without logging an error.
    QVERIFY(m_log.errorLines().isEmpty());
}

void TestMMFileStringList::textRoundTrips_data()
{
    // The rows include characters outside the basic plane, which take two UTF-16 units each.
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese") << QStringLiteral("緊急地震速報（予報）,震度5強,石川県能登地方");
    QTest::newRow("outside the basic plane") << QStringLiteral("𠮷野家で𩸽を食べた");
    QTest::newRow("ASCII") << QStringLiteral("36,01,2024/01/01 16:10:09,1,10");
}

void TestMMFileStringList::textRoundTrips()
{
    QFETCH(QString, text);
    TMMFileStringList writer(true, false);
    TMMFileStringList reader(false, false);
    writer.Add(QStringLiteral("before"));
    // Putting the text in slot 1 checks a start other than 260.
    writer.Add(text);
    // The reader sees the writer's entry without being reloaded first.
    QCOMPARE(reader.GetString(1), text);

    const QByteArray section = SectionFile::bytes(LiveSectionName);
    // Size counts bytes, two per UTF-16 unit, so a character outside the basic plane adds 4.
    QCOMPARE(SectionFile::size(section, 1), 2 * text.size());
    QCOMPARE(section.mid(SectionFile::startAdr(section, 1), SectionFile::size(section, 1)),
             SectionFile::utf16le(text));
}

void TestMMFileStringList::clearResetsTheHeaderOnly()
{
    TMMFileStringList list(true, true);
    list.Add(QStringLiteral("first"));
    list.Add(QStringLiteral("second"));
    // Clear rewrites only the header and leaves the text bytes in place.
    list.Clear();
    QCOMPARE(list.Count(), 0);

    QByteArray section = SectionFile::bytes(TestSectionName);
    // An empty header is count 0, slot 0's start set to 260, and zeros up to byte 260.
    QByteArray emptyHeader = SectionFile::int32(0) + SectionFile::int32(dataStart);
    emptyHeader.resize(dataStart, '\0');
    QCOMPARE(section.left(dataStart), emptyHeader);
    // "second" still sits after the 10 bytes of "first" (5 units × 2).
    QCOMPARE(section.mid(dataStart + 10, 12), SectionFile::utf16le(QStringLiteral("second")));

    list.Add(QStringLiteral("new"));
    section = SectionFile::bytes(TestSectionName);
    // After Clear, the next Add starts again at 260 and writes over the old bytes.
    QCOMPARE(SectionFile::startAdr(section, 0), dataStart);
    QCOMPARE(list.GetString(0), QStringLiteral("new"));
}

void TestMMFileStringList::readerCreatesItsMissingSection()
{
    // The program starts before its companion: the companion must still be read.
    TMMFileStringList early(false, false);
    // A reader that finds no file creates the zeroed section itself, readable and writable only by
    // its owner, and stays enabled.
    QVERIFY(early.Enabled());
    QCOMPARE(early.Count(), 0);
    QCOMPARE(SectionFile::bytes(LiveSectionName), QByteArray(sectionSize, '\0'));
    QCOMPARE(QFile::permissions(SectionFile::path(LiveSectionName)),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    TMMFileStringList writer(true, false);
    writer.Add(QStringLiteral("report"));
    // The writer opens the section the reader created, and the reader then sees the new entry.
    QCOMPARE(early.Count(), 1);
    QCOMPARE(early.GetString(0), QStringLiteral("report"));
    QVERIFY(m_log.errorLines().isEmpty());
}

void TestMMFileStringList::readerFollowsTheWriter()
{
    TMMFileStringList writer(true, false);
    TMMFileStringList reader(false, false);
    QCOMPARE(reader.Count(), 0);
    writer.Add(QStringLiteral("one"));
    QCOMPARE(reader.Count(), 1);
    writer.Add(QStringLiteral("two"));
    QCOMPARE(reader.GetString(1), QStringLiteral("two"));
    // The reader also sees a Clear, and its count drops back to 0.
    writer.Clear();
    QCOMPARE(reader.Count(), 0);
}

void TestMMFileStringList::initLoadsTheHeaderOfAnotherWriter()
{
    TMMFileStringList first(true, false);
    first.Add(QStringLiteral("one"));
    first.Add(QStringLiteral("two"));

    // Init changes only the copy: a reader's Init leaves the section as it was.
    TMMFileStringList reader(false, false);
    const QByteArray before = SectionFile::bytes(LiveSectionName);
    reader.Init();
    QCOMPARE(SectionFile::bytes(LiveSectionName), before);

    // A writer appends after what its header copy counts.
    TMMFileStringList second(true, false);
    // The Init of second loads count 2, so "three" goes to slot 2 after "two" instead of over
    // "one".
    second.Init();
    second.Add(QStringLiteral("three"));
    QCOMPARE(reader.Count(), 3);
    QCOMPARE(reader.GetString(0), QStringLiteral("one"));
    QCOMPARE(reader.GetString(2), QStringLiteral("three"));
}

// A feeder and a hand tool writing in turns: each store goes after the other's.
void TestMMFileStringList::twoWritersKeepEachOthersLines()
{
    // The two writers alternate, so each Add has to start from the other's latest count and end;
    // the reader then gets all 20 lines in the order they were written.
    TMMFileStringList feeder(true, false);
    TMMFileStringList companion(true, false);
    QStringList written;
    for (int i = 0; i < 10; ++i) {
        written << QStringLiteral("feeder %1").arg(i) << QStringLiteral("companion %1").arg(i);
        feeder.Add(written.at(2 * i));
        companion.Add(written.at(2 * i + 1));
    }
    TMMFileStringList reader(false, false);
    const TMMFileEntries entries = reader.Entries();
    QStringList read;
    for (int i = 0; i < entries.Count(); ++i)
        read << entries.GetString(i);
    QCOMPARE(read, written);
}

void TestMMFileStringList::readerNeverWrites()
{
    TMMFileStringList writer(true, false);
    writer.Add(QStringLiteral("kept"));
    const QByteArray before = SectionFile::bytes(LiveSectionName);

    TMMFileStringList reader(false, false);
    // A reader's Add and Clear change neither the section nor its count, which stays 1.
    reader.Add(QStringLiteral("not written"));
    reader.Clear();
    QCOMPARE(SectionFile::bytes(LiveSectionName), before);
    QCOMPARE(reader.Count(), 1);
}

void TestMMFileStringList::malformedEntryReadsAsEmpty_data()
{
    QTest::addColumn<qint32>("startAdr");
    QTest::addColumn<qint32>("size");
    // Each row patches only slot 1. Start 264 lies inside the text, 4 bytes after 260.
    QTest::newRow("odd size") << 264 << 3;
    QTest::newRow("negative size") << 264 << -2;
    QTest::newRow("odd start") << 265 << 2;
    QTest::newRow("negative start") << -4 << 2;
    // Start 0 with size 8 would read header bytes as text.
    QTest::newRow("start inside the header") << 0 << 8;
    // 32764 + 6 = 32770, which is past the 32768-byte section.
    QTest::newRow("reaches past the end") << sectionSize - 4 << 6;
    QTest::newRow("starts past the end") << 2 * sectionSize << 2;
    // 264 plus this size goes beyond the int32 range, so a plain sum would wrap.
    QTest::newRow("size that overflows") << 264 << std::numeric_limits<qint32>::max() - 1;
}

void TestMMFileStringList::malformedEntryReadsAsEmpty()
{
    QFETCH(qint32, startAdr);
    QFETCH(qint32, size);
    {
        TMMFileStringList writer(true, false);
        for (int i = 0; i < 3; ++i)
            writer.Add(entry(i));
    }
    QVERIFY(SectionFile::patch(LiveSectionName, 4 + 4 * 1, SectionFile::int32(startAdr)));
    QVERIFY(SectionFile::patch(LiveSectionName, 132 + 4 * 1, SectionFile::int32(size)));

    TMMFileStringList reader(false, false);
    // Only the bad slot reads as empty. The count and the neighbouring entries stay intact, and
    // one LoadFat error names the slot together with its bad values.
    QCOMPARE(reader.Count(), 3);
    QCOMPARE(reader.GetString(1), QString());
    QCOMPARE(reader.GetString(0), entry(0));
    QCOMPARE(reader.GetString(2), entry(2));
    QCOMPARE(m_log.count(label + QStringLiteral("LoadFat")), 1);
    QVERIFY(m_log.errorLines().first().contains(QStringLiteral("read as empty: 1 (StartAdr %1, Size %2)").arg(startAdr).arg(size)));
}

void TestMMFileStringList::malformedCountIsBounded_data()
{
    QTest::addColumn<qint32>("count");
    QTest::addColumn<int>("taken");
    // A count above the 32 slots is cut to 32, and a negative one to 0.
    QTest::newRow("beyond the slots") << 1000000 << 32;
    QTest::newRow("negative") << -5 << 0;
}

void TestMMFileStringList::malformedCountIsBounded()
{
    QFETCH(qint32, count);
    QFETCH(int, taken);
    // A short-lived writer stores one entry, so the section exists with a valid header before the
    // count is patched.
    TMMFileStringList(true, false).Add(entry(0));
    QVERIFY(SectionFile::patch(LiveSectionName, 0, SectionFile::int32(count)));

    TMMFileStringList reader(false, false);
    QCOMPARE(reader.Count(), taken);
    QCOMPARE(m_log.count(label + QStringLiteral("LoadFat")), 1);
    // Every slot a reader may then ask for stays inside the section.
    for (int i = 0; i < taken; ++i)
        reader.GetString(i);
    // Index taken is one past the bounded count and reads as empty.
    QCOMPARE(reader.GetString(taken), QString());
}

namespace {

// The reading pass of the program: one header read per entry until caught up.
QStringList readPass(TMMFileStringList &list, int &count)
{
    QStringList lines;
    // count is the index to start from and, on return, one past the last line read, so callers
    // reset it to 0 to read everything again.
    for (TMMFileEntries entries = list.Entries(); entries.Count() > count; entries = list.Entries())
        lines << entries.GetString(count++);
    return lines;
}

} // namespace

void TestMMFileStringList::headerFaultIsToldOnceThenHeldBack()
{
    TMMFileStringList writer(true, false);
    for (int i = 0; i < 3; ++i)
        writer.Add(entry(i));
    // Count 31 with only 3 entries stored: slots 3 to 30 are still zero and read as empty.
    QVERIFY(SectionFile::patch(LiveSectionName, 0, SectionFile::int32(31)));

    auto reader = std::make_unique<TMMFileStringList>(false, false);
    int count = 0;
    QStringList lines = readPass(*reader, count);
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines.mid(0, 3), QStringList({entry(0), entry(1), entry(2)}));
    QCOMPARE(lines.mid(3), QStringList(28, QString()));
    count = 0;
    readPass(*reader, count);
    // A second pass over the same faulty header logs nothing more.
    QCOMPARE(m_log.count(label + QStringLiteral("LoadFat")), 1);

    // Mended, then broken again and again: the first new fault is told, the rest are held
    // back for a minute, and the reader's end tells how many there were.
    writer.Clear();
    writer.Add(entry(9));
    count = 0;
    QCOMPARE(readPass(*reader, count), QStringList({entry(9)}));
    // 100 different bad counts, from 32 to 131. None of them is logged while the reader lives.
    for (int bad = 32; bad < 132; ++bad) {
        QVERIFY(SectionFile::patch(LiveSectionName, 0, SectionFile::int32(bad)));
        count = 0;
        readPass(*reader, count);
    }
    QCOMPARE(m_log.count(label + QStringLiteral("LoadFat")), 1);
    // Destroying the reader logs one more line, which tells how many faults were held back.
    reader.reset();
    QCOMPARE(m_log.count(label + QStringLiteral("LoadFat")), 2);
    QVERIFY2(m_log.errorLines().last().endsWith(QLatin1String("(repeated 100 times since the last line)")),
             qPrintable(m_log.errorLines().last()));
}

void TestMMFileStringList::sectionShrunkDuringPassesIsSurvived()
{
    TMMFileStringList writer(true, false);
    for (int i = 0; i < 31; ++i)
        writer.Add(entry(i));
    TMMFileStringList reader(false, false);

    // Cut inside the entries, then put the cut bytes back.
    constexpr qint64 cutAt = dataStart + 20;
    const QByteArray tail = SectionFile::bytes(LiveSectionName).mid(cutAt);
    std::atomic<bool> done{false};
    // Until done is set, the thread keeps cutting the file to 280 bytes and writing the tail back,
    // so reads meet the section both whole and cut short.
    std::thread shrinker([&] {
        QFile file(SectionFile::path(LiveSectionName));
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            return;
        while (!done) {
            file.resize(cutAt);
            file.seek(cutAt);
            file.write(tail);
        }
    });
    // Every line read is empty or as long as its header says, never longer.
    int whole = 0;
    int cut = 0;
    const QDeadlineTimer deadline(60000);
    // Loops until at least 100 whole lines and 100 empty lines have been seen, or 60 s have
    // passed.
    while ((whole < 100 || cut < 100) && !deadline.hasExpired()) {
        int count = 0;
        const QStringList lines = readPass(reader, count);
        for (int i = 0; i < lines.size(); ++i) {
            // entry(i).size() is the length the writer stored in slot i, so a non-empty line of
            // any other length would fail the check.
            QVERIFY(lines[i].isEmpty() || lines[i].size() == entry(i).size());
            ++(lines[i].isEmpty() ? cut : whole);
        }
    }
    done = true;
    // join waits until the thread has stopped touching the file before the test ends.
    shrinker.join();
    QVERIFY2(whole >= 100 && cut >= 100, qPrintable(QStringLiteral("%1 whole, %2 cut").arg(whole).arg(cut)));
}

void TestMMFileStringList::textThatDoesNotFitIsRefused()
{
    // (32768 − 260) / 2 = 16254 UTF-16 units fit after the header.
    const int dataUnits = (sectionSize - dataStart) / 2;
    TMMFileStringList list(true, true);
    // 16255 units are one too many: the text is refused and one Add error is logged.
    list.Add(QString(dataUnits + 1, QLatin1Char('x')));
    QCOMPARE(list.Count(), 0);
    QCOMPARE(m_log.count(label + QStringLiteral("Add")), 1);

    // U+3042 is a single unit, so 16254 of them fill the text area exactly up to byte 32768. The
    // "y" that follows has no room left and logs a second Add error.
    const QString filling(dataUnits, QChar(0x3042));
    list.Add(filling);
    list.Add(QStringLiteral("y"));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(m_log.count(label + QStringLiteral("Add")), 2);
    QCOMPARE(list.GetString(0), filling);
    // The file is never grown past 32768 bytes.
    QCOMPARE(SectionFile::bytes(TestSectionName).size(), sectionSize);
}

void TestMMFileStringList::testSectionGoesWithItsList()
{
    auto test = std::make_unique<TMMFileStringList>(true, true);
    auto live = std::make_unique<TMMFileStringList>(true, false);
    QVERIFY(QFile::exists(SectionFile::path(TestSectionName)));
    // Destroying the test list removes the test section file, but the live file stays.
    test.reset();
    live.reset();
    QVERIFY(!QFile::exists(SectionFile::path(TestSectionName)));
    QVERIFY(QFile::exists(SectionFile::path(LiveSectionName)));
}

void TestMMFileStringList::foreignSectionIsRefused()
{
    // Written by someone else and writable by everyone: not to be trusted.
    TMMFileStringList(true, false).Add(QStringLiteral("planted"));
    // Mode 0666 makes the file writable by everyone.
    QVERIFY(::chmod(QFile::encodeName(SectionFile::path(LiveSectionName)).constData(), 0666) == 0);

    TMMFileStringList reader(false, false);
    // The reader refuses to map such a file and logs one MapFile error. It stays enabled but sees
    // no entries.
    QCOMPARE(m_log.count(label + QStringLiteral("MapFile")), 1);
    QVERIFY(reader.Enabled());
    QCOMPARE(reader.Count(), 0);
    QCOMPARE(reader.GetString(0), QString());
}

QTEST_MAIN(TestMMFileStringList)

#include "tst_mmfilestringlist.moc"
