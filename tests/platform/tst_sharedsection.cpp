/*
 * Checks SharedSection, a named byte region kept as a file in the runtime folder. createOrAttach
 * makes it at the asked size or attaches to an existing one and keeps that size; open attaches
 * read-only and fails on a missing name; openCreating creates if missing but still only reads;
 * unlink removes the name while open views keep working. read and write return false for any range
 * outside the current size, including a size that shrinks during the copy. An existing file
 * writable by group or others, owned by another user or reached through a link makes all three
 * entry points throw Failure.
 */
#include "platform/sharedsection.h"

#include "common/failure.h"

#include <QFile>
#include <QTest>

#include <QDeadlineTimer>

#include <atomic>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestSharedSection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Removes the file so no test's section is left in the runtime folder.
    void cleanup() { SharedSection::unlink(m_name); }
    void newSectionIsZeroAndPrivate();
    void writersAndReadersShareOneSection();
    void missingSectionRefusesEveryView();
    void readerCanCreateItsSection();
    void foreignSectionIsRefused_data();
    void foreignSectionIsRefused();
    void rangesOutsideTheSectionAreRefused_data();
    void rangesOutsideTheSectionAreRefused();
    void smallerSectionOfAnotherCreatorIsBounded();
    void sectionShrunkWhileReadIsNeverPassed();
    void unlinkRemovesOnlyTheName();

private:
    QString m_name;
    QByteArray m_path;  // the section as a file, to check it from outside
};

namespace {

// The size every test asks for; the range rows are written relative to it.
constexpr qint64 sectionSize = 32768;

struct stat statOf(const QByteArray &path)
{
    // Zero-initialised, so a failed stat yields mode 0 instead of stray bits; the result of stat
    // is ignored.
    struct stat st {};
    ::stat(path.constData(), &st);
    return st;
}

} // namespace

void TestSharedSection::init()
{
    // Static across tests, giving rumbla-test-1, rumbla-test-2, and so on, so no test attaches to
    // a section an earlier one made.
    static int serial = 0;
    m_name = QStringLiteral("rumbla-test-%1").arg(++serial);
    // The test runs with a runtime folder of its own.
    m_path = QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")) + '/' + QFile::encodeName(m_name);
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
    // Ties m_path to the file the class really uses, so the checks from outside look at the same
    // section.
    QCOMPARE(QFile::encodeName(SharedSection::path(m_name)), m_path);
}

void TestSharedSection::newSectionIsZeroAndPrivate()
{
    SharedSection section = SharedSection::createOrAttach(m_name, sectionSize);
    QVERIFY(section.isValid());
    QCOMPARE(section.size(), sectionSize);
    // Pre-filled with 'x' so a read that copied nothing could not pass as zeros.
    QByteArray bytes(sectionSize, 'x');
    QVERIFY(section.read(0, bytes.data(), sectionSize));
    QCOMPARE(bytes, QByteArray(sectionSize, '\0'));
    // A new section is created with mode 0600, whatever the process umask lets through beyond that
    // is not checked here.
    QCOMPARE(statOf(m_path).st_mode & 0777, mode_t(0600));
}

void TestSharedSection::writersAndReadersShareOneSection()
{
    SharedSection first = SharedSection::createOrAttach(m_name, sectionSize);
    QVERIFY(first.write(300, "abc", 3));
    // A later writer attaches to what is there and keeps its size.
    SharedSection second = SharedSection::createOrAttach(m_name, 100);
    // The second writer asked for 100 bytes but sees the existing 32768.
    QCOMPARE(second.size(), sectionSize);
    QVERIFY(second.write(303, "def", 3));

    const SharedSection reader = SharedSection::open(m_name);
    QVERIFY(reader.isValid());
    char seen[6];
    QVERIFY(reader.read(300, seen, 6));
    // "abc" at 300 and "def" at 303 are adjacent, so one read of six bytes proves both writers
    // reached the same bytes.
    QCOMPARE(QByteArray(seen, 6), QByteArray("abcdef"));

    SharedSection readOnly = SharedSection::open(m_name);
    // A view from open refuses writes, and the first writer's read shows the bytes unchanged.
    QVERIFY(!readOnly.write(300, "zzz", 3));
    QVERIFY(first.read(300, seen, 3));
    QCOMPARE(QByteArray(seen, 3), QByteArray("abc"));
}

void TestSharedSection::missingSectionRefusesEveryView()
{
    SharedSection missing = SharedSection::open(m_name);
    QVERIFY(!missing.isValid());
    QCOMPARE(missing.size(), 0);
    char byte = 0;
    QVERIFY(!missing.read(0, &byte, 1));
    QVERIFY(!missing.write(0, &byte, 1));
    // Opening a missing name must not create the file as a side effect.
    QVERIFY(!QFile::exists(QFile::decodeName(m_path)));
}

void TestSharedSection::readerCanCreateItsSection()
{
    const SharedSection reader = SharedSection::openCreating(m_name, sectionSize);
    QVERIFY(reader.isValid());
    QCOMPARE(reader.size(), sectionSize);
    QCOMPARE(statOf(m_path).st_mode & 0777, mode_t(0600));

    // It stays a reader, and a writer that comes later shares its section.
    SharedSection readOnly = SharedSection::openCreating(m_name, 100);
    // Attaching with openCreating to an existing section keeps it read-only and ignores the
    // smaller size.
    QVERIFY(!readOnly.write(0, "x", 1));
    SharedSection writer = SharedSection::createOrAttach(m_name, 100);
    QCOMPARE(writer.size(), sectionSize);
    QVERIFY(writer.write(260, "new", 3));
    char seen[3];
    QVERIFY(reader.read(260, seen, 3));
    QCOMPARE(QByteArray(seen, 3), QByteArray("new"));
}

void TestSharedSection::foreignSectionIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreignOwner");
    QTest::addColumn<bool>("link");
    QTest::newRow("group may write") << 0620 << false << false;
    QTest::newRow("others may write") << 0602 << false << false;
    QTest::newRow("another user's") << 0600 << true << false;
    QTest::newRow("a link to a section") << 0600 << false << true;
}

void TestSharedSection::foreignSectionIsRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, foreignOwner);
    QFETCH(bool, link);
    // The returned section is discarded; the file stays and is then altered from outside.
    SharedSection::createOrAttach(m_name, sectionSize);
    QVERIFY(::chmod(m_path.constData(), mode_t(mode)) == 0);
    if (foreignOwner && ::chown(m_path.constData(), 65534, 65534) != 0)
        QSKIP("needs root to give the section to another user");
    if (link) {
        const QByteArray target = m_path + ".target";
        // The real file is moved aside and a symlink takes its name, so the name resolves to a
        // private section only through the link.
        QVERIFY(::rename(m_path.constData(), target.constData()) == 0);
        QVERIFY(::symlink(target.constData(), m_path.constData()) == 0);
    }

    QVERIFY_THROWS_EXCEPTION(Failure, SharedSection::open(m_name));
    QVERIFY_THROWS_EXCEPTION(Failure, SharedSection::createOrAttach(m_name, sectionSize));
    QVERIFY_THROWS_EXCEPTION(Failure, SharedSection::openCreating(m_name, sectionSize));
    // cleanup() only removes the link, so the renamed file is unlinked here by its own name.
    if (link)
        QVERIFY(SharedSection::unlink(m_name + QStringLiteral(".target")));
}

void TestSharedSection::rangesOutsideTheSectionAreRefused_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("inside");
    QTest::newRow("whole section") << qint64(0) << sectionSize << true;
    QTest::newRow("last byte") << sectionSize - 1 << qint64(1) << true;
    // Ranges that end exactly at the size are inside, even with zero length at the end.
    QTest::newRow("nothing at the end") << sectionSize << qint64(0) << true;
    QTest::newRow("one byte past the end") << sectionSize - 1 << qint64(2) << false;
    QTest::newRow("starts at the end") << sectionSize << qint64(1) << false;
    QTest::newRow("longer than the section") << qint64(0) << sectionSize + 1 << false;
    QTest::newRow("negative offset") << qint64(-1) << qint64(1) << false;
    QTest::newRow("negative length") << qint64(0) << qint64(-1) << false;
    // offset plus length wraps past the largest qint64; the range must still be refused rather
    // than seen as negative.
    QTest::newRow("sum overflows") << std::numeric_limits<qint64>::max() << qint64(2) << false;
}

void TestSharedSection::rangesOutsideTheSectionAreRefused()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(bool, inside);
    SharedSection section = SharedSection::createOrAttach(m_name, sectionSize);
    // One byte longer than the section so the too-long row has a source to copy from.
    const QByteArray ones(sectionSize + 1, '\1');
    QByteArray buffer(sectionSize + 1, '\0');

    QCOMPARE(section.write(offset, ones.constData(), length), inside);
    QCOMPARE(section.read(offset, buffer.data(), length), inside);

    QByteArray after(sectionSize, '\0');
    QVERIFY(section.read(0, after.data(), sectionSize));
    // A refused write must change nothing: "one byte past the end" leaves 0 ones, not the one byte
    // that fits, while "whole section" leaves 32768.
    QCOMPARE(after.count('\1'), inside ? length : 0);
}

void TestSharedSection::smallerSectionOfAnotherCreatorIsBounded()
{
    // Another creator chose 100 bytes: views past them would fault, so they are refused.
    const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(::ftruncate(fd, 100) == 0);
    ::close(fd);

    SharedSection section = SharedSection::createOrAttach(m_name, sectionSize);
    // The size comes from the existing file, not from the request, so bytes 96 to 100 are readable
    // but 96 to 104 and an offset of 4096 are refused.
    QCOMPARE(section.size(), 100);
    char bytes[8] = {};
    QVERIFY(section.read(96, bytes, 4));
    QVERIFY(!section.read(96, bytes, 8));
    QVERIFY(!section.write(4096, bytes, 1));
}

void TestSharedSection::sectionShrunkWhileReadIsNeverPassed()
{
    // Another process may cut the section short at any moment; a mapped copy would
    // then die of SIGBUS. Here a thread keeps cutting and regrowing it while reads run.
    SharedSection writer = SharedSection::createOrAttach(m_name, sectionSize);
    const SharedSection reader = SharedSection::open(m_name);
    std::atomic<bool> done{false};
    // Keeps switching the file between 100 and 32768 bytes until the loop below sets done.
    std::thread shrinker([&] {
        const int fd = ::open(m_path.constData(), O_RDWR);
        while (!done) {
            (void)!::ftruncate(fd, 100);
            (void)!::ftruncate(fd, sectionSize);
        }
        ::close(fd);
    });

    QByteArray bytes(sectionSize, Qt::Uninitialized);
    int refused = 0;
    int whole = 0;
    const QDeadlineTimer deadline(60000);
    // Runs until both outcomes have happened 100 times or 60 s pass, so the test shows reads both
    // refused while short and completed while whole, without the process faulting.
    while ((refused < 100 || whole < 100) && !deadline.hasExpired()) {
        bool ok = reader.read(0, bytes.data(), sectionSize);
        // The write runs even when the read failed, and the trial counts as whole only when both
        // succeeded.
        ok = writer.write(sectionSize - 4, "tail", 4) && ok;
        ++(ok ? whole : refused);
    }
    done = true;
    shrinker.join();
    QVERIFY2(refused >= 100 && whole >= 100, qPrintable(QStringLiteral("%1 refused, %2 whole").arg(refused).arg(whole)));
    // However often the file was cut and regrown, the size is never reported above what was
    // created.
    QVERIFY(writer.size() <= sectionSize);
}

void TestSharedSection::unlinkRemovesOnlyTheName()
{
    SharedSection section = SharedSection::createOrAttach(m_name, sectionSize);
    QVERIFY(section.write(0, "kept", 4));
    QVERIFY(SharedSection::unlink(m_name));
    // A second unlink of the same name fails, as the name is already gone.
    QVERIFY(!SharedSection::unlink(m_name));
    QVERIFY(!SharedSection::open(m_name).isValid());

    char bytes[4];
    QVERIFY(section.read(0, bytes, 4));
    // The view opened before unlink still holds the bytes written through it.
    QCOMPARE(QByteArray(bytes, 4), QByteArray("kept"));
}

QTEST_MAIN(TestSharedSection)

#include "tst_sharedsection.moc"
