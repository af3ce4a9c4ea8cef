#pragma once
#include "mail/sendmail.h"
#include "flightproxy.h"
#include "smtptestserver.h"

#include "logcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

// Accounts, mails and a sender with captured logs for the mail tests.

inline const QString TestAccountName = QStringLiteral("テスト");

// flags: words out of "auth auto login plain cram ssl implicit utf8 8bit".
inline TAccount testAccount(quint16 port, const QString &flags)
{
    const QStringList f = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TAccount a;
    a.Name = TestAccountName;
    a.Server = QStringLiteral("127.0.0.1");
    a.Port = port;
    a.FromName = QStringLiteral("Rumbla");
    a.FromAddress = QStringLiteral("rumbla@example.test");
    a.Username = QString::fromLatin1(SmtpTestServer::User);
    a.Password = QString::fromLatin1(SmtpTestServer::Password);
    a.Auth = f.contains(QLatin1String("auth"));
    a.AuthAuto = f.contains(QLatin1String("auto"));
    a.AuthLogin = f.contains(QLatin1String("login"));
    a.AuthPlain = f.contains(QLatin1String("plain"));
    a.AuthCRAM_MD5 = f.contains(QLatin1String("cram"));
    a.SSL = f.contains(QLatin1String("ssl"));
    a.UseImplicitTLS = f.contains(QLatin1String("implicit"));
    a.UTF8 = f.contains(QLatin1String("utf8"));
    a.Do8Bit = f.contains(QLatin1String("8bit"));
    return a;
}

inline std::unique_ptr<TMailContent> testMail(const TAccount &account,
                                              const QString &subject = QStringLiteral("Test"),
                                              const QStringList &to = {QStringLiteral("taro@example.test")})
{
    auto mail = std::make_unique<TMailContent>();
    mail->Subject = subject;
    mail->Body = QStringLiteral("Test");
    mail->Account = std::make_unique<TAccount>(account);
    mail->AddressList = to;
    return mail;
}

// A worked report mail.
inline const QString QuakeSubject = QStringLiteral("(Test)地震 三陸沖 M7.2 最大:5弱 猶予:91秒");
inline const QStringList QuakeLines{
    "(2014/01/12 21:45:55 現在)", "", "第3報(終)", "発生:2014/01/12 21:45:22", "震央:三陸沖",
    "精度:テリトリー法（中）", "警報:", "岩手県沿岸北部 岩手県沿岸南部 宮城県北部", ".から始まる行", ".", "最後の行"};

// A sender with its queue and captured logs. Sessions are not kept unless a test asks
// for it, so each mail's conversation ends with its own QUIT.
struct Sender
{
    explicit Sender(const QList<QSslCertificate> &ca, int replyLimitMs = 60000)
    {
        settings.connectLimitMs = 5000;
        settings.replyLimitMs = replyLimitMs;
        settings.keepIdleMs = 0;
        settings.caCertificates = ca;
        sender.setSmtpSettings(settings);
    }

    void keepSessions(int idleMs, int keptReplyLimitMs = 5000)
    {
        settings.keepIdleMs = idleMs;
        settings.keptReplyLimitMs = keptReplyLimitMs;
        sender.setSmtpSettings(settings);
    }

    QStringList infoWords() const
    {
        QStringList words;
        for (const QString &line : logs.pageLines) {
            if (line.startsWith(QLatin1String("INFO  - ")))
                words << line.section(TestAccountName + QLatin1Char(':'), 1);
        }
        return words;
    }

    // "label:message" of each error line, time stamp cut off.
    QStringList errors() const
    {
        QStringList lines;
        for (const QString &line : logs.errorLines())
            lines << line.mid(int(qstrlen("ERROR - ")) + LogTimeStamp().size());
        return lines;
    }

    bool waitForDisconnects(int count)
    {
        return QTest::qWaitFor([&] { return infoWords().count(QStringLiteral("Disconnect")) >= count; }, 30000);
    }

    SmtpSettings settings;
    LogCapture logs;
    TMailQueue queue;
    TSendMail sender{queue};
};

// Opens the account's session (account goes through proxy), by a first mail or ahead of a
// mail, then sends one mail on it: the flights that mail took; -1 when a mail did not go.
inline FlightProxy::Flights flightsOnOpenSession(Sender &s, const FlightProxy &proxy, const TAccount &account,
                                                 bool preOpened, const QStringList &to)
{
    qRegisterMetaType<DeliveryEvent>();
    QSignalSpy told(&s.sender, &TSendMail::delivery);
    if (preOpened)
        s.sender.PreOpen(account);
    else
        s.queue.push_back(testMail(account, QStringLiteral("opens the session"), to));
    if (!told.wait(30000))
        return {-1, -1};
    const FlightProxy::Flights before = proxy.flights();
    s.queue.push_back(testMail(account, QStringLiteral("on the open session"), to));
    if (!told.wait(30000) || told.last().first().value<DeliveryEvent>().what != DeliveryEvent::What::Sent)
        return {-1, -1};
    const FlightProxy::Flights after = proxy.flights();
    return {after.client - before.client, after.server - before.server};
}
