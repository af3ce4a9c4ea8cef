#include "sendmail.h"
#include "mailmessage.h"
#include "smtptranscript.h"

#include "common/failure.h"
#include "common/globals.h"
#include "common/log.h"

#include <QDateTime>
#include <QtDebug>

namespace {

const QString SendMailLabel = QStringLiteral("TSendMailForm.SendMail");
const QString OnTimerLabel = QStringLiteral("TSendMailForm.OnTimer");
const QString DestroyLabel = QStringLiteral("TSendMailForm.Destroy");

// Signal handlers must not throw: a log file that cannot be written is reported on
// standard error as the last resort.
void logFailure(const QString &label, const QString &text) noexcept
{
    try {
        LogError(label, text);
    } catch (const std::exception &e) {
        qWarning().noquote() << label << text << failureText(e);
    }
}

template <typename F>
void guarded(const QString &label, F &&f) noexcept
{
    try {
        f();
    } catch (const std::exception &e) {
        logFailure(label, failureText(e));
    }
}

bool isComplete(const TMailContent &entry)
{
    return !entry.Subject.isEmpty() && !entry.Body.isEmpty() && entry.Account
           && !entry.Account->Name.isEmpty() && !entry.AddressList.isEmpty();
}

void writeToLogPage(const TMailContent &entry)
{
    AppendLogPage(QStringLiteral("Account: ") + entry.Account->Name);
    AppendLogPage(QStringLiteral("To: ") + entry.AddressList.first());
    AppendLogPage(QStringLiteral("Subject:\r\n") + entry.Subject);
    AppendLogPage(QStringLiteral("Body:\r\n") + entry.Body);
    AppendLogPage(QString());
}

} // namespace

TSendMail::TSendMail(TMailQueue &queue, QObject *parent)
    : QObject(parent), MailQueue(queue)
{
    Timer.setInterval(200);
    connect(&Timer, &QTimer::timeout, this, &TSendMail::OnTimer);
    Timer.start();
}

TSendMail::~TSendMail()
{
    Timer.stop();
    if (!FEntry)
        return;
    // The window goes while a mail is on its way: the mail is cut off, not finished.
    delete FClient;
    if (IdLogFile1)
        guarded(DestroyLabel, [this] { IdLogFile1->close(); });
    logFailure(DestroyLabel, QStringLiteral("Sending to %1 was cut off.")
                                 .arg(FEntry->AddressList.join(QLatin1String(", "))));
}

void TSendMail::setSmtpSettings(const SmtpSettings &settings)
{
    FSettings = settings;
}

void TSendMail::OnTimer()
{
    Timer.stop();
    if (AppClosing)
        return;
    if (FBusy) {
        Timer.start();
        return;
    }
    FBusy = true;
    bool sending = false;
    guarded(OnTimerLabel, [&] {
        if (MailQueue.empty())
            return;
        FEntry = std::move(MailQueue.front());
        MailQueue.pop_front();
        if (!FEntry || !isComplete(*FEntry))
            return;
        if (LogInsteadOfSend)
            writeToLogPage(*FEntry);
        else
            sending = SendMail();
    });
    if (!sending)
        Release();
}

// Starts the delivery of FEntry; false when it ended before a connection was made.
bool TSendMail::SendMail()
{
    IdLogFile1 = FEntry->IdLogFile;
    if (IdLogFile1)
        IdLogFile1->open();
    const TAccount &account = *FEntry->Account;
    bool started = false;
    guarded(SendMailLabel, [&] {
        LogInfo(account.Name, QStringLiteral("Start Sending"));
        CheckMailAddresses(account.FromAddress, FEntry->AddressList);
        MailMessageInput input;
        input.To = FEntry->AddressList;
        input.Subject = FEntry->Subject;
        input.Body = FEntry->Body;
        input.Date = QDateTime::currentDateTime();
        input.MessageId = NewMessageId(account.FromAddress);
        const QByteArray message = BuildMailMessage(account, input);

        FClient = new SmtpClient(FSettings, IdLogFile1, this);
        // Queued, so that no handler runs inside send() or inside a socket signal.
        connect(FClient, &SmtpClient::connected, this, &TSendMail::OnConnected, Qt::QueuedConnection);
        connect(FClient, &SmtpClient::sendFinished, this, &TSendMail::OnSendFinished, Qt::QueuedConnection);
        connect(FClient, &SmtpClient::closed, this, &TSendMail::OnClosed, Qt::QueuedConnection);
        FClient->send(account, FEntry->AddressList, message);
        started = true;
    });
    if (!started)
        FinishMail(QString());
    return started;
}

void TSendMail::OnConnected()
{
    guarded(SendMailLabel, [this] { LogInfo(FEntry->Account->Name, QStringLiteral("Connected")); });
}

void TSendMail::OnSendFinished(const QString &error)
{
    guarded(SendMailLabel, [&] {
        if (!error.isEmpty())
            throw Failure(error);
        LogInfo(FEntry->Account->Name, QStringLiteral("Sending Completed"));
    });
}

void TSendMail::OnClosed(const QString &quitError)
{
    FinishMail(quitError);
    Release();
}

// The end of a mail's connection, or of an attempt that never connected.
void TSendMail::FinishMail(const QString &quitError)
{
    if (!quitError.isEmpty())
        logFailure(OnTimerLabel, quitError);
    guarded(OnTimerLabel, [this] { LogInfo(FEntry->Account->Name, QStringLiteral("Disconnect")); });
    if (IdLogFile1)
        guarded(OnTimerLabel, [this] { IdLogFile1->close(); });
    if (FClient)
        FClient->deleteLater();
}

void TSendMail::Release()
{
    FEntry.reset();
    IdLogFile1 = nullptr;
    FBusy = false;
    Timer.start();
    emit entryReleased();
}
