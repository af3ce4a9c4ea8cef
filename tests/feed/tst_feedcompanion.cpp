// rumbla-feed without --print, against a stand-in for the program made of the real
// listener and the real live section: what the program would read, in which order,
// and what happens while it is not running.
#include "feedfixtures.h"
#include "feedprocess.h"
#include "logcapture.h"

#include "platform/companionlistener.h"
#include "platform/companionmessages.h"
#include "platform/companionsocket.h"
#include "platform/sharedsection.h"
#include "shm/mmfilestringlist.h"

#include <QFile>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace CompanionMessage;

namespace {

QString Serial(const QString &line)
{
    return line.section(QLatin1Char(','), 2, 2);
}

// The program's side, reduced to what matters here: its reading pass over the live
// section on Received, MMF_Init resetting the read position, and the messages seen.
class Program : public QObject
{
public:
    Program()
    {
        SharedSection::createOrAttach(QString::fromLatin1(LiveSectionName), 32768);
        m_section = std::make_unique<TMMFileStringList>(false, false);
        connect(&m_listener, &CompanionListener::messageReceived, this, [this](quint32 message, qint32 wParam, qint32) {
            messages.append(message == SendAreaCode ? QStringLiteral("area %1").arg(wParam) : Name(message));
            if (message == MMF_Init)
                m_read = 0;
            if (message == Received)
                while (m_section->Count() > m_read)
                    lines.append(m_section->GetString(m_read++));
        });
    }

    bool listen() { return m_listener.listen(); }

    QStringList messages;
    QStringList lines;

private:
    static QString Name(quint32 message)
    {
        return message == Received ? QStringLiteral("Received")
               : message == MMF_Init ? QStringLiteral("Init")
                                     : QString::number(message);
    }

    CompanionListener m_listener;
    std::unique_ptr<TMMFileStringList> m_section;
    int m_read = 0;
};

QStringList Repeated(const QString &text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list.append(text);
    return list;
}

} // namespace

class TestFeedCompanion : public QObject
{
    Q_OBJECT

private slots:
    void init() { SharedSection::unlink(QString::fromLatin1(LiveSectionName)); }
    void cleanup()
    {
        SharedSection::unlink(QString::fromLatin1(LiveSectionName));
        ::unlink(QFile::encodeName(CompanionSocketPath()).constData());
        QCOMPARE(m_log.errorLines(), QStringList());
    }

    // 45 reports of one earthquake at once, then 3 of another: every line is read once,
    // in order, across the full section and the new earthquake.
    void everyLineReadInOrder()
    {
        Program program;
        QVERIFY(program.listen());
        QByteArray stream;
        for (int serial = 1; serial <= 45; ++serial)
            stream += ForecastNumber(serial) + "\n";
        QByteArray other = FixtureBytes(QStringLiteral("same-serial-forecast.xml"));
        for (const char *serial : {"4", "5", "6"})
            stream += QByteArray(other).replace("<Serial>4</Serial>", QByteArray("<Serial>") + serial + "</Serial>");

        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--area"), QStringLiteral("390"), QStringLiteral("-")});
        feed.process().write(stream);
        feed.process().closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(program.lines.size(), 48, 30000);
        QTRY_COMPARE(feed.process().state(), QProcess::NotRunning);
        QCOMPARE(feed.process().exitCode(), 0);
        QCOMPARE(feed.err(), QStringList());
        QCOMPARE(feed.out(), QStringList());

        QStringList serials;
        for (const QString &line : std::as_const(program.lines))
            serials.append(Serial(line));
        QStringList expected;
        for (int serial = 1; serial <= 45; ++serial)
            expected.append(QString::number(serial));
        expected << QStringLiteral("4") << QStringLiteral("5") << QStringLiteral("6");
        QCOMPARE(serials, expected);
        QVERIFY(program.lines.at(45).startsWith(QStringLiteral("0,20240101161010,4,")));

        // A section is read once more before it is emptied, full (31 entries, 32 Received) or
        // for another earthquake: another writer's line may still be unread.
        const QStringList messages = QStringList{QStringLiteral("Init"), QStringLiteral("area 390")}
                                     + Repeated(QStringLiteral("Received"), 32) + QStringList{QStringLiteral("Init")}
                                     + Repeated(QStringLiteral("Received"), 15) + QStringList{QStringLiteral("Init")}
                                     + Repeated(QStringLiteral("Received"), 3);
        QCOMPARE(program.messages, messages);
    }

    // Nobody listens: one line each on standard error, and nothing left in the section
    // that a program started later could mail.
    void programNotRunning()
    {
        FeedProcess feed;
        const int code = feed.run(FeedPlaceArguments()
                                  + QStringList{QStringLiteral("--area"), QStringLiteral("390"),
                                                QStringLiteral(FEED_TELEGRAMS "/forecast.xml"),
                                                QStringLiteral(FEED_TELEGRAMS "/final.xml")});
        QCOMPARE(code, 1);
        QCOMPARE(feed.out(), QStringList());
        QCOMPARE(feed.err().size(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(feed.err().at(i).startsWith(QStringLiteral("rumbla-feed: line not stored: The program is not running")),
                     qPrintable(feed.err().at(i)));
        TMMFileStringList section(false, false);
        QCOMPARE(section.Count(), 0);
    }

    // The program starts while the feeder runs: it learns the area code, and reads only
    // the lines sent after it came.
    void programComesLater()
    {
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--area"), QStringLiteral("7"), QStringLiteral("-")});
        feed.process().write(ForecastNumber(1));
        QTRY_VERIFY(feed.told(QStringLiteral("line not stored: ")));

        Program program;
        QVERIFY(program.listen());
        feed.process().write(ForecastNumber(2));
        QTRY_COMPARE(program.lines.size(), 1);
        QCOMPARE(Serial(program.lines.constFirst()), QStringLiteral("2"));
        QCOMPARE(program.messages, (QStringList{QStringLiteral("Init"), QStringLiteral("area 7"), QStringLiteral("Received")}));
        feed.process().closeWriteChannel();
        QTRY_COMPARE(feed.process().state(), QProcess::NotRunning);
        QCOMPARE(feed.process().exitCode(), 1);
    }

    // A program that takes the connection and never answers, as a stopped one does, and
    // then makes way for another: the line stays in the section meanwhile, the next one
    // waits behind it, and the new program is handed the line again.
    void unansweredLineGoesToTheNextProgram()
    {
        UniqueFd stopped = StoppedProgram();
        QVERIFY(stopped.isValid());

        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("-")});
        feed.process().write(ForecastNumber(1) + ForecastNumber(2));
        QTRY_VERIFY_WITH_TIMEOUT(feed.told(QStringLiteral("still waiting")), 30000);
        TMMFileStringList section(false, false);
        QCOMPARE(section.Count(), 1);

        QVERIFY(::unlink(QFile::encodeName(CompanionSocketPath()).constData()) == 0);
        Program program;
        QVERIFY(program.listen());
        stopped.reset();
        QTRY_COMPARE_WITH_TIMEOUT(section.Count(), 3, 10000);
        QTRY_COMPARE(program.messages, (QStringList{QStringLiteral("Received"), QStringLiteral("Received")}));
        QCOMPARE((QStringList{Serial(section.GetString(0)), Serial(section.GetString(1)), Serial(section.GetString(2))}),
                 (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}));
        feed.process().closeWriteChannel();
        QTRY_COMPARE(feed.process().state(), QProcess::NotRunning);
        QCOMPARE(feed.process().exitCode(), 0);
        QCOMPARE(feed.err().size(), 1);
    }

    // Behind a line that waits, 1,000 more queue; the next is refused with one line.
    void queueIsBounded()
    {
        UniqueFd stopped = StoppedProgram();
        QVERIFY(stopped.isValid());
        QByteArray stream;
        for (int serial = 1; serial <= 1002; ++serial)
            stream += ForecastNumber(serial);
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("-")});
        feed.process().write(stream);
        QTRY_VERIFY_WITH_TIMEOUT(feed.told(QStringLiteral("line not stored: 1000 lines wait already")), 30000);
        QCOMPARE(feed.err().size(), 1);
        QCOMPARE(feed.process().state(), QProcess::Running);
    }

private:
    // The companion socket of a program that takes connections and never answers.
    static UniqueFd StoppedProgram()
    {
        SharedSection::createOrAttach(QString::fromLatin1(LiveSectionName), 32768);
        sockaddr_un address;
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!CompanionSocketAddress(CompanionSocketPath(), &address)
            || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0)
            return UniqueFd();
        return fd;
    }

    LogCapture m_log;  // the listener and the reader log nothing in these cases
};

QTEST_GUILESS_MAIN(TestFeedCompanion)
#include "tst_feedcompanion.moc"
