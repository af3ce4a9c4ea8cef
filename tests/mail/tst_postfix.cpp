#include "sendmailfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace {
constexpr int ReplyLimitMs = 15000;
}

// Delivery through a real Postfix (STARTTLS required, SASL through Dovecot) into a Maildir.
class TestPostfix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void delivers_data();
    void delivers();
    void wrongPasswordFails();

private:
    QString takeDeliveredFile();

    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
    QProcess FPostfix;
    quint16 FPort = 0;
    QString FMaildir;
};

void TestPostfix::initTestCase()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("postfix", {"/usr/sbin"}).isEmpty()
        || QStandardPaths::findExecutable("dovecot", {"/usr/sbin"}).isEmpty())
        QSKIP("needs root with the postfix and dovecot-core packages");
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());

    FPostfix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FPostfix.start("/usr/bin/python3", {TEST_POSTFIX, "serve", FCerts.path(), SmtpTestServer::User,
                                        SmtpTestServer::Password});
    for (int i = 0; i < 2; ++i) {
        QVERIFY(QTest::qWaitFor([&] { return FPostfix.canReadLine() || FPostfix.state() == QProcess::NotRunning; },
                                60000));
        const QStringList line = QString::fromUtf8(FPostfix.readLine().trimmed()).split(' ');
        QCOMPARE(line.size(), 2);
        if (line[0] == "PORT")
            FPort = quint16(line[1].toUInt());
        else if (line[0] == "MAILDIR")
            FMaildir = line[1];
    }
    QVERIFY(FPort != 0);
    QVERIFY(!FMaildir.isEmpty());
}

void TestPostfix::cleanupTestCase()
{
    // The helper stops Postfix and Dovecot and removes its folder once its input closes.
    FPostfix.closeWriteChannel();
    QVERIFY(FPostfix.state() == QProcess::NotRunning || FPostfix.waitForFinished(60000));
}

QString TestPostfix::takeDeliveredFile()
{
    QString path;
    const bool delivered = QTest::qWaitFor([&] {
        const QFileInfoList files = QDir(FMaildir).entryInfoList(QDir::Files);
        path = files.isEmpty() ? QString() : files.first().filePath();
        return !path.isEmpty();
    }, 30000);
    return delivered ? path : QString();
}

void TestPostfix::delivers_data()
{
    QTest::addColumn<QString>("flags");
    QTest::newRow("AuthAuto, ISO-2022-JP, Base64") << "ssl auth auto";
    QTest::newRow("CRAM-MD5, UTF-8, 8bit") << "ssl auth cram utf8 8bit";
    QTest::newRow("PLAIN, ISO-2022-JP, 8bit") << "ssl auth plain 8bit";
}

void TestPostfix::delivers()
{
    QFETCH(QString, flags);
    Sender s(FCa, ReplyLimitMs);
    TAccount account = testAccount(FPort, flags);
    account.FromName = QStringLiteral("地震速報");
    auto mail = testMail(account, QuakeSubject, {"taro@rumbla.test"});
    mail->Body = QuakeLines.join("\r\n");
    s.queue.push_back(std::move(mail));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));

    const QString path = takeDeliveredFile();
    QVERIFY(!path.isEmpty());
    const QJsonObject m = SmtpTestServer::parseMessageFile(path);
    QVERIFY(QFile::remove(path));
    QCOMPARE(m["subject"].toString(), QuakeSubject);
    // The Maildir keeps lines with LF alone; the wire form is checked against aiosmtpd.
    QCOMPARE(m["body"].toString().replace("\r\n", "\n"), QuakeLines.join("\n") + "\n");
    QCOMPARE(m["from_name"].toString(), account.FromName);
    // One [name, address] pair; nested braces would be read as a copy by some compilers.
    QJsonArray expectedTo;
    expectedTo.append(QJsonArray{"taro", "taro@rumbla.test"});
    QCOMPARE(m["to"].toArray(), expectedTo);
    // Postfix notes the authenticated TLS session in its Received line.
    QVERIFY2(m["raw"].toString().contains("with ESMTPSA"), qPrintable(m["raw"].toString().left(600)));
}

void TestPostfix::wrongPasswordFails()
{
    Sender s(FCa, ReplyLimitMs);  // Dovecot answers a failed login after a pause
    TAccount account = testAccount(FPort, "ssl auth auto");
    account.Password = QStringLiteral("wrong");
    s.queue.push_back(testMail(account));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors().size(), 1);
    QVERIFY2(s.errors()[0].startsWith("TSendMailForm.SendMail:535"), qPrintable(s.errors()[0]));
    QVERIFY(!s.errors()[0].contains("wrong"));
}

QTEST_MAIN(TestPostfix)

#include "tst_postfix.moc"
