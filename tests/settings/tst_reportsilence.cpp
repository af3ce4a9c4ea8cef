// Reports that find nobody to mail or nothing to send with say so in the info log, once per
// earthquake, through the real settings window.
#include "formfixture.h"
#include "logcapture.h"
#include "reportline.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

// An account complete enough to send: it has both a host and a sender address.
const QString Account = QStringLiteral("[Account000]\r\nName=Main\r\nServer=smtp.example.com\r\n"
                                       "FromAddress=me@example.com\r\n");
// NotSendToSelf=1 leaves the sender's own address out of the recipients.
const QString OneAccount =
    QStringLiteral("[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\nNotSendToSelf=1\r\n");

// The reasons the info log is expected to give, matched by their exact text.
const QString NoAccount = QStringLiteral("送信するアカウントがありません");
const QString NoRecipient = QStringLiteral("送信先がありません");
const QString OnlySender = QStringLiteral("送信先が送信者と同じアドレスだけです");

// The recipient list: "address" checked, "-address" unchecked.
QString recipients(const QStringList &entries)
{
    // AddressCount comes first and equals the number of entries, so every entry is read.
    QString text = QStringLiteral("[AddressList]\r\nAddressCount=%1\r\n").arg(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const bool unchecked = entries[i].startsWith(QLatin1Char('-'));
        // Indexes are padded to three digits, so 7 becomes "007" and matches keys such as
        // Address007.
        const QString number = QString::number(i).rightJustified(3, QLatin1Char('0'));
        text += QStringLiteral("Address%1=%2\r\n").arg(number, unchecked ? entries[i].mid(1) : entries[i]);
        // Only unchecked entries get a Check key; an address without one reads as checked.
        if (unchecked)
            text += QStringLiteral("Check%1=0\r\n").arg(number);
    }
    return text;
}

// What the report path told the info log about reports it did not mail.
QStringList sendEachInfo()
{
    // A missing log counts as nothing said, so a silent run compares equal to an empty list.
    QFile file(ExePath(QStringLiteral("RumblaInfo.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString label = QStringLiteral("-TSendMailForm.SendEach:");
    QStringList said;
    // The log's lines end in CRLF. Only the text after the label is kept, giving one entry per
    // logged reason.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        const int at = line.indexOf(label);
        if (at >= 0)
            said << line.mid(at + label.size());
    }
    return said;
}

// Two distinct 14-character event IDs, so their reports form two separate series.
const QString FirstQuake = QStringLiteral("20140112214522");
const QString SecondQuake = QStringLiteral("20140112220001");

QString report(const QString &eventId, int number)
{
    // ReportLine fills only the given fields: the event ID in field 1, the report number in field
    // 2 and "0" in field 3.
    return ReportLine({{1, eventId}, {2, QString::number(number)}, {3, QStringLiteral("0")}});
}

} // namespace

class ReportSilenceTest : public QObject
{
    Q_OBJECT

private slots:
    void oneLinePerSeries_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("said");

        const QString taro = recipients({"taro@example.jp"});
        // With no account at all, the account reason is given even though a recipient exists.
        QTest::newRow("no account at all") << "[SendMail]\r\nAccountCount=0\r\n" + taro << NoAccount;
        // An account without a Server key counts as no account.
        QTest::newRow("an account without a host")
            << OneAccount + "[Account000]\r\nName=Main\r\nFromAddress=me@example.com\r\n" + taro << NoAccount;
        QTest::newRow("no recipient in the list") << OneAccount + Account << NoRecipient;
        QTest::newRow("no recipient checked") << OneAccount + Account + recipients({"-taro@example.jp"})
                                              << NoRecipient;
        // With NotSendToSelf=1 the sender alone leaves nobody, and the unchecked address does not
        // count.
        QTest::newRow("only the sender checked")
            << OneAccount + Account + recipients({"me@example.com", "-taro@example.jp"}) << OnlySender;
        // Two copies of the sender's address still leave nobody to mail.
        QTest::newRow("the sender twice")
            << OneAccount + Account + recipients({"me@example.com", "me@example.com"}) << OnlySender;
        // Nothing to explain: these reports are addressed.
        QTest::newRow("the sender and another")
            << OneAccount + Account + recipients({"me@example.com", "taro@example.jp"}) << QString();
        // NotSendToSelf=0 keeps the sender as a real recipient, so nothing needs explaining.
        QTest::newRow("the sender, not left out")
            << "[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\nNotSendToSelf=0\r\n" + Account
                   + recipients({"me@example.com"})
            << QString();
    }

    void oneLinePerSeries()
    {
        QFETCH(QString, ini);
        QFETCH(QString, said);
        FormFixture f(ini);
        f.open();

        f.reports().AddInfo(report(FirstQuake, 1));
        f.reports().AddInfo(report(FirstQuake, 2));
        // Two reports of one earthquake give one line, not two.
        QCOMPARE(sendEachInfo(), said.isEmpty() ? QStringList() : QStringList{said});

        // Another earthquake is another series; so is whatever follows a restart.
        f.reports().AddInfo(report(SecondQuake, 1));
        f.reports().AddInfo(report(SecondQuake, 2));
        // A restart opens a new series even for the same earthquake, so its third report is
        // explained again: three lines in all.
        f.reports().RestartSendConditions();
        f.reports().AddInfo(report(SecondQuake, 3));
        QCOMPARE(sendEachInfo(), said.isEmpty() ? QStringList() : QStringList(3, said));
        // Whenever a reason is given, nothing reaches the queue.
        if (!said.isEmpty())
            QVERIFY(f.queue().empty());
        // Reasons go to the info log only; the error log stays empty.
        QCOMPARE(ErrorLogLines(), QStringList());
    }

    // The reason may change within a series as the user mends the settings; each is said once.
    void eachReasonOnceInASeries()
    {
        FormFixture f(OneAccount + Account + recipients({"me@example.com", "-taro@example.jp"}));
        f.open();
        f.reports().AddInfo(report(FirstQuake, 1));
        f.reports().AddInfo(report(FirstQuake, 2));
        f.find<QLineEdit>("MailServerBox")->setText(QString());
        f.find<QLineEdit>("LabeledEdit2")->setText(QStringLiteral("relay@example.com"));
        f.reports().AddInfo(report(FirstQuake, 3));
        f.reports().AddInfo(report(FirstQuake, 4));
        // Each distinct reason appears once per series, in the order it arose.
        QCOMPARE(sendEachInfo(), (QStringList{OnlySender, NoAccount}));
    }

    // A port that is no number already leaves its error line; no reason is made up for it.
    void badPortLeavesOnlyItsErrorLine()
    {
        FormFixture f(OneAccount + Account + recipients({"taro@example.jp"}));
        f.open();
        // A port that is not a number makes the mail preparation fail with an error line.
        f.find<QComboBox>("SendMailPortBox")->setEditText(QStringLiteral("abc"));
        f.reports().AddInfo(report(FirstQuake, 1));
        // No reason is invented for the bad port, so the info log stays silent.
        QCOMPARE(sendEachInfo(), QStringList());
        QCOMPARE(ErrorLogLines().size(), 1);
        QVERIFY(f.queue().empty());
    }
};

QTEST_MAIN(ReportSilenceTest)

#include "tst_reportsilence.moc"
