#include "sendmail.h"
#include "mailcharset.h"
#include "mailmessage.h"
#include "smtpfailure.h"
#include "senderaddress.h"
#include "smtptranscript.h"

#include "common/failure.h"
#include "common/guarded.h"
#include "common/log.h"
#include "common/loglabels.h"

#include <QDateTime>
#include <QSslConfiguration>

namespace {

// What a mail lacks to be sent; empty when it is complete. Such a mail is dropped unlogged.
QString missingPart(const TMailContent &entry)
{
    if (entry.Subject.isEmpty() || entry.Body.isEmpty())
        return QStringLiteral("件名か本文が空です");
    if (!entry.Account || entry.Account->Name.isEmpty() || entry.AddressList.isEmpty())
        return QStringLiteral("アカウントか宛先がありません");
    return QString();
}

// What makes a kept session fit for the next mail: the same server, transport and login.
QString sessionKey(const TAccount &a)
{
    return QStringList{a.Server, QString::number(a.Port), QString::number(a.SSL), QString::number(a.UseImplicitTLS),
                       QString::number(a.Auth), a.Username, a.Password}
        .join(QChar(0));
}

void writeToLogPage(const TMailContent &entry)
{
    AppendLogPage(QStringLiteral("Account: ") + entry.Account->Name);
    AppendLogPage(QStringLiteral("To: ") + entry.AddressList.first());
    AppendLogPage(QStringLiteral("Subject:\r\n") + entry.Subject);
    AppendLogPage(QStringLiteral("Body:\r\n") + entry.Body);
    AppendLogPage(QString());
}

// The account the mail goes by on its current route.
const TAccount &routeAccount(const TMailContent &mail)
{
    return mail.Route == 0 ? *mail.Account : mail.Fallbacks[mail.Route - 1];
}

// Moves the mail on to the next fallback account that can send; false when none is left.
bool nextRoute(TMailContent &mail)
{
    while (mail.Route < mail.Fallbacks.size()) {
        ++mail.Route;
        const TAccount &account = routeAccount(mail);
        if (IsValidSenderAddress(account.FromAddress)) {
            mail.RouteUntried = true;
            return true;
        }
        LogInfo(account.Name, QStringLiteral("Skipped as a fallback: no valid sender address"));
    }
    return false;
}

// Whether a transient failure may still be tried again.
bool mayRetry(const TMailContent &entry)
{
    return entry.Deadline && !entry.Deadline->hasExpired();
}

void logCutOff(const TMailContent &entry)
{
    LogFailure(LogLabel::Destroy,
               QStringLiteral("Sending to %1 was cut off.").arg(entry.AddressList.join(QLatin1String(", "))));
}

} // namespace

TSendMail::TSendMail(TMailQueue &queue, QObject *parent)
    : QObject(parent), MailQueue(queue)
{
    FIdleTimer.setSingleShot(true);
    connect(&FIdleTimer, &QTimer::timeout, this, &TSendMail::OnIdle);
    FShutdownTimer.setSingleShot(true);
    connect(&FShutdownTimer, &QTimer::timeout, this, [this] { Guarded(LogLabel::Destroy, [this] { OnShutdownLimit(); }); });
    FCheckTimer.setSingleShot(true);
    connect(&FCheckTimer, &QTimer::timeout, this, [this] { Guarded(LogLabel::CheckAccount, [this] { OnCheckTimer(); }); });
    FRetryTimer.setSingleShot(true);
    FRetryTimer.setTimerType(Qt::PreciseTimer);
    connect(&FRetryTimer, &QTimer::timeout, this, [this] { Guarded(LogLabel::SendMail, [this] { OnRetryTimer(); }); });
    MailQueue.setOnPush([this] { Wake(); });
    if (!MailQueue.empty())
        Wake();
    // Load the TLS library and the charset tables now rather than with the first warning.
    QMetaObject::invokeMethod(this, [] {
        Guarded(LogLabel::OnTimer, [] {
            if (QSslSocket::supportsSsl())
                QSslConfiguration::defaultConfiguration();
            encodeMailText(QStringLiteral("地震"), false);
        });
    }, Qt::QueuedConnection);
}

TSendMail::~TSendMail()
{
    MailQueue.setOnPush({});
    Guarded(LogLabel::Destroy, [this] { DropQueued(); });
    if (!FClient)
        return;
    // The sender goes while a connection is up: it is cut off, not finished.
    disconnect(FClient, nullptr, this, nullptr);
    delete FClient;
    if (IdLogFile1)
        Guarded(LogLabel::Destroy, [this] { IdLogFile1->close(); });
    if (FEntry)
        logCutOff(*FEntry);
    Guarded(LogLabel::Destroy, [this] { LogInfo(FSessionName, QStringLiteral("Disconnect")); });
}

void TSendMail::setSmtpSettings(const SmtpSettings &settings)
{
    FSettings = settings;
    ScheduleCheck();
}

void TSendMail::Shutdown(int limitMs)
{
    FStopping = true;
    FIdleTimer.stop();
    FCheckTimer.stop();
    if (FChecking)
        EndCheck();
    FChecks.clear();
    FPreOpens.clear();
    // A mail waiting for its retry is tried once more at once, ahead of the queued ones.
    FRetryTimer.stop();
    MailQueue.put_front(std::move(FWaiting));
    FWaiting.clear();
    if (FClient && !FEntry && MailQueue.empty())
        FClient->quit();
    if (FClient || FEntry || !MailQueue.empty())
        FShutdownTimer.start(limitMs);
    if (!MailQueue.empty())
        Wake();
    // Queued, so that a caller may connect to shutdownFinished after this call.
    QMetaObject::invokeMethod(this, &TSendMail::CheckShutdownDone, Qt::QueuedConnection);
}

void TSendMail::CheckShutdownDone()
{
    if (!FStopping || FShutdownDone || FClient || FEntry || !MailQueue.empty() || !FWaiting.empty())
        return;
    FShutdownDone = true;
    FShutdownTimer.stop();
    emit shutdownFinished();
}

// A queued call: the mail is taken after the producer's call has returned.
void TSendMail::Wake()
{
    if (FWakePosted)
        return;
    FWakePosted = true;
    QMetaObject::invokeMethod(this, &TSendMail::OnTimer, Qt::QueuedConnection);
}

void TSendMail::OnTimer()
{
    FWakePosted = false;
    if (FShutdownDone || FBusy || MailQueue.empty())
        return;
    if (FChecking) {
        // A mail for the account being checked waits for the check's login and goes on its session.
        const TMailQueue::Entry &next = MailQueue.front();
        if (next && next->Account && sessionKey(routeAccount(*next)) == FSessionKey)
            return;
        EndCheck();
    }
    FBusy = true;
    bool handed = false;
    Guarded(LogLabel::OnTimer, [&] {
        // A new mail for an account in back-off starts its next attempt at once, and the
        // mails waiting for the account go on it first.
        const TMailQueue::Entry &next = MailQueue.front();
        if (next && next->Account)
            RequeueWaiting(sessionKey(routeAccount(*next)));
        FEntry = MailQueue.take_front();
        if (!FEntry || GiveUpIfLate(*FEntry))
            return;
        const QString missing = missingPart(*FEntry);
        FOutcome = {TMailOutcome::Result::Failed,
                    PermanentFailure(missing.isEmpty() ? QStringLiteral("送信が打ち切られました") : missing)};
        if (!missing.isEmpty())
            return;
        if (FLogInsteadOfSend) {
            writeToLogPage(*FEntry);
            FOutcome = {TMailOutcome::Result::Logged, {}};
        } else {
            handed = SendMail();
        }
    });
    if (!handed)
        Release();
}

// Starts the delivery of FEntry; false when it is over already.
bool TSendMail::SendMail()
{
    IdLogFile1 = FEntry->IdLogFile;
    if (IdLogFile1)
        IdLogFile1->open();
    const TAccount &account = routeAccount(*FEntry);
    ++FEntry->Attempts;
    FEntry->RouteUntried = false;
    // An info line that cannot be written is no reason to hold a warning back.
    Guarded(LogLabel::SendMail, [&] {
        if (FEntry->Attempts > 1)
            LogInfo(account.Name,
                    QStringLiteral("Retry %1 after %2").arg(FEntry->Attempts - 1).arg(FEntry->LastFailure.text));
        LogInfo(account.Name, QStringLiteral("Start Sending"));
    });
    bool built = false;
    Guarded(LogLabel::SendMail, [&] {
        try {
            checkMailAddresses(account.FromAddress, FEntry->AddressList);
        } catch (const std::exception &e) {
            FOutcome.failure = PermanentFailure(failureText(e));
            throw;
        }
        MailMessageInput input;
        input.to = FEntry->AddressList;
        input.hideRecipients = FEntry->HideRecipients;
        input.subject = FEntry->Subject;
        input.body = FEntry->Body;
        if (FEntry->MessageId.isEmpty()) {
            FEntry->MessageId = newMessageId(account.FromAddress);
            FEntry->Date = QDateTime::currentDateTime();
        }
        input.date = FEntry->Date;
        input.messageId = FEntry->MessageId;
        TAccount sevenBit = account;
        sevenBit.Do8Bit = false;
        FMail.recipients = FEntry->AddressList;
        FMail.message = buildMailMessage(sevenBit, input);
        // Sent only where the server announces 8BITMIME.
        FMail.message8Bit = account.Do8Bit ? buildMailMessage(account, input) : QByteArray();
        built = true;
    });
    const bool reusable = built && FClient && FClient->isIdle() && !IdLogFile1
                          && FSessionKey == sessionKey(account);
    if (reusable) {
        FIdleTimer.stop();
        FSessionName = account.Name;
        FClient->sendAgain(FMail);
        return true;
    }
    if (FClient) {
        // Another account, a transcript to write, or a failed mail: the kept session ends first.
        FFresh = built;
        FIdleTimer.stop();
        FClient->quit();
        return true;
    }
    if (!built) {
        Guarded(LogLabel::SendMail, [&] { LogInfo(account.Name, QStringLiteral("Disconnect")); });
        return false;
    }
    StartSession();
    return true;
}

void TSendMail::StartSession()
{
    FFresh = false;
    const TAccount &account = routeAccount(*FEntry);
    NewClient(account)->send(account, FMail);
}

// The one connection, for a mail in hand or a check.
SmtpClient *TSendMail::NewClient(const TAccount &account)
{
    FSessionName = account.Name;
    FSessionKey = sessionKey(account);
    SmtpClient *client = new SmtpClient(FSettings, IdLogFile1, this);
    FClient = client;
    // A check tries its token once; a mail once more with a new one.
    if (OAuthTokenSource *tokens = TokenSource(account))
        client->setTokenSource(tokens, FChecking.has_value() || FTokenRefused);
    connect(client, &SmtpClient::connected, this, &TSendMail::OnConnected);
    connect(client, &SmtpClient::sendFinished, this, &TSendMail::OnSendFinished);
    connect(client, &SmtpClient::closed, this,
            [this, client](const QString &quitError) { OnClosed(client, quitError); });
    return client;
}

void TSendMail::SetOAuth(const QString &settingsPath, std::function<void(const TAccount &, const QString &)> store)
{
    FSettingsPath = settingsPath;
    FStoreRefreshToken = std::move(store);
}

// One source per account and sign-in, so that its access token serves the next mail; a new
// sign-in (another refresh token than the one the source holds) starts a new source.
OAuthTokenSource *TSendMail::TokenSource(const TAccount &account)
{
    if (!account.Auth || account.AuthMethod == TAuthMethod::Password)
        return nullptr;
    const QString key = QStringList{account.Name, QString::number(int(account.AuthMethod)), account.Username,
                                    account.OAuthProvider, account.OAuthTenant, account.OAuthClientId,
                                    account.OAuthTokenUrl, account.TokenCommand}
                            .join(QChar(0));
    std::unique_ptr<OAuthTokenSource> &source = FTokenSources[key];
    if (!source || (account.AuthMethod == TAuthMethod::Browser && source->refreshToken() != account.OAuthRefreshToken)) {
        source = std::make_unique<OAuthTokenSource>(account, FSettingsPath, FSettings.oauth,
                                                    [this, account](const QString &token) {
                                                        if (FStoreRefreshToken)
                                                            FStoreRefreshToken(account, token);
                                                    });
    }
    return source.get();
}

void TSendMail::OnConnected()
{
    Guarded(LogLabel::SendMail, [this] {
        if (FEntry || FChecking)
            LogInfo(FSessionName, QStringLiteral("Connected"));
    });
}

void TSendMail::OnSendFinished(const MailFailure &failure, bool stale)
{
    if (FChecking) {
        Guarded(LogLabel::CheckAccount, [&] { OnCheckFinished(failure); });
        return;
    }
    if (!FEntry)
        return;
    if (stale) {
        FFresh = true;  // nothing was delivered: the mail goes out on a new connection
        FTokenRefused = FTokenRefused || failure.stage == MailFailure::Stage::Login;
        return;
    }
    const QList<SmtpRefusal> &refused = FClient->refusedRecipients();
    for (const SmtpRefusal &refusal : refused)
        LogFailure(LogLabel::SendMail, QStringLiteral("Recipient refused: %1: %2").arg(refusal.address, refusal.reply));
    if (!failure.text.isEmpty()) {
        FOutcome.failure = failure;
        FEntry->LastFailure = failure;
        LogFailure(LogLabel::SendMail, failure.text);
        FThen = AfterFailure(failure);
        return;  // the client ends the session
    }
    FOutcome = {TMailOutcome::Result::Sent, {}};
    const TAccount &account = routeAccount(*FEntry);
    FBackoff.remove(sessionKey(account));
    Guarded(LogLabel::SendMail, [&] {
        const qsizetype all = FMail.recipients.size();
        LogInfo(account.Name, refused.isEmpty() ? QStringLiteral("Sending Completed")
                                                : QStringLiteral("Sending Completed (%1 of %2 recipients)")
                                                      .arg(all - refused.size())
                                                      .arg(all));
        if (FEntry->Route > 0)
            LogInfo(FEntry->Account->Name, QStringLiteral("Sent by the fallback account ") + account.Name);
    });
    Tell(DeliveryEvent::What::Sent, account.Name);
    // At program end the session is kept only for the mails still queued.
    const bool keep = !IdLogFile1 && FSettings.keepIdleMs > 0 && (!FStopping || !MailQueue.empty());
    if (!keep) {
        FClient->quit();
        return;
    }
    if (!FStopping)
        FIdleTimer.start(FSettings.keepIdleMs);
    Release();
}

void TSendMail::OnClosed(SmtpClient *client, const QString &quitError)
{
    client->deleteLater();
    if (client != FClient)
        return;
    FClient = nullptr;
    FIdleTimer.stop();
    if (!quitError.isEmpty())
        LogFailure(LogLabel::OnTimer, quitError);
    Guarded(LogLabel::OnTimer, [this] { LogInfo(FSessionName, QStringLiteral("Disconnect")); });
    if (FEntry && FFresh)
        Guarded(LogLabel::SendMail, [this] { StartSession(); });
    if (FEntry && !FClient)
        Release();
    else if (!FEntry && !MailQueue.empty())
        Wake();
    CheckShutdownDone();
    StartCheckIfIdle();
}

void TSendMail::OnIdle()
{
    if (FClient && !FEntry)
        FClient->quit();
}

// The end's time is up: the mail in hand is cut off, every mail still queued is named.
void TSendMail::OnShutdownLimit()
{
    if (FEntry)
        logCutOff(*FEntry);
    FFresh = false;
    if (FClient)
        FClient->abort();
    else if (FEntry)
        Release();
    DropQueued();
    CheckShutdownDone();
}

void TSendMail::DropQueued()
{
    MailQueue.put_front(std::move(FWaiting));
    FWaiting.clear();
    while (!MailQueue.empty()) {
        const TMailQueue::Entry mail = MailQueue.take_front();
        if (mail)
            LogFailure(LogLabel::Destroy, QStringLiteral("Not sent at program end: \"%1\" to %2 recipients")
                                              .arg(mail->Subject)
                                              .arg(mail->AddressList.size()));
    }
}

// A mail that failed for now waits for its account's next attempt. The first failure of
// an attempt sets the pause; the other mails of that attempt, and the account's mails
// still queued, wait with it, so that an outage costs one login per pause.
void TSendMail::Wait(TMailQueue::Entry mail)
{
    const QString key = sessionKey(routeAccount(*mail));
    Backoff &backoff = FBackoff[key];
    if (backoff.next.hasExpired()) {
        backoff.pauseSeconds = backoff.pauseSeconds == 0 ? 1 : std::min(backoff.pauseSeconds * 2, 15);
        backoff.next = QDeadlineTimer(std::chrono::seconds(backoff.pauseSeconds), Qt::PreciseTimer);
    }
    FWaiting.push_back(std::move(mail));
    std::deque<TMailQueue::Entry> queued = MailQueue.take_if([&key](const TMailContent &queuedMail) {
        return queuedMail.Deadline && queuedMail.Account && sessionKey(routeAccount(queuedMail)) == key;
    });
    for (TMailQueue::Entry &waiting : queued)
        FWaiting.push_back(std::move(waiting));
    ArmRetryTimer();
}

// The mails waiting for account go to the front of the queue, oldest first.
void TSendMail::RequeueWaiting(const QString &account)
{
    std::deque<TMailQueue::Entry> due;
    for (auto mail = FWaiting.begin(); mail != FWaiting.end();) {
        if (sessionKey(routeAccount(**mail)) == account) {
            due.push_back(std::move(*mail));
            mail = FWaiting.erase(mail);
        } else {
            ++mail;
        }
    }
    if (due.empty())
        return;
    MailQueue.put_front(std::move(due));
    FBackoff[account].next = QDeadlineTimer();
    ArmRetryTimer();
}

// Mails past their deadline are given up; accounts whose pause is over are tried again.
void TSendMail::OnRetryTimer()
{
    for (auto mail = FWaiting.begin(); mail != FWaiting.end();) {
        if (GiveUpIfLate(**mail))
            mail = FWaiting.erase(mail);
        else
            ++mail;
    }
    QStringList due;
    for (const TMailQueue::Entry &mail : FWaiting) {
        const QString key = sessionKey(routeAccount(*mail));
        if (FBackoff.value(key).next.hasExpired() && !due.contains(key))
            due.append(key);
    }
    for (const QString &key : std::as_const(due))
        RequeueWaiting(key);
    ArmRetryTimer();
    if (!MailQueue.empty())
        Wake();
    StartCheckIfIdle();
}

void TSendMail::ArmRetryTimer()
{
    std::optional<QDeadlineTimer> first;
    for (const TMailQueue::Entry &mail : FWaiting) {
        for (const QDeadlineTimer &at : {FBackoff.value(sessionKey(routeAccount(*mail))).next, *mail->Deadline}) {
            if (!first || at < *first)
                first = at;
        }
    }
    if (first)
        FRetryTimer.start(int(std::max<qint64>(first->remainingTime(), 0)));
    else
        FRetryTimer.stop();
}

// After a failure the mail goes by the next account at once: after a refusal for good,
// once half its deadline has passed, or when it is on the fallbacks already (each gets one
// attempt a round). Else a mail that failed for now waits for its account's next attempt,
// a new round beginning with the shown account. What has no way left is given up.
TSendMail::Then TSendMail::AfterFailure(const MailFailure &failure)
{
    TMailContent &mail = *FEntry;
    if (!mail.Deadline)
        return Then::Done;
    const bool transient = failure.kind == MailFailure::Kind::Transient;
    if (!FStopping) {
        if ((!transient || mail.Route > 0 || mail.FallbackAt.hasExpired() || !mayRetry(mail)) && nextRoute(mail))
            return Then::NextRoute;
        if (transient && mayRetry(mail)) {
            mail.Route = 0;
            return Then::Wait;
        }
    }
    GiveUp(mail);
    return Then::Done;
}

// No attempt begins after the deadline: a mail tried before that is now past it is given up,
// unless it goes by an account not tried yet (with no retry time, each account once).
bool TSendMail::GiveUpIfLate(TMailContent &mail)
{
    if (mail.Attempts == 0 || mail.RouteUntried || mayRetry(mail) || !mail.Deadline)
        return false;
    GiveUp(mail);
    return true;
}

void TSendMail::GiveUp(const TMailContent &mail)
{
    LogFailure(LogLabel::SendMail,
               QStringLiteral("gave up after %1 attempts: %2").arg(mail.Attempts).arg(mail.LastFailure.text));
    Tell(DeliveryEvent::What::GaveUp, mail.Account->Name, mail.LastFailure);
}

void TSendMail::Tell(DeliveryEvent::What what, const QString &account, const MailFailure &failure)
{
    emit delivery(DeliveryEvent{what, account, failure, QDateTime::currentDateTime()});
}

void TSendMail::SetCheckPlan(std::function<QList<TAccount>()> accounts, int hours)
{
    FCheckAccounts = std::move(accounts);
    SetCheckHours(hours);
}

void TSendMail::SetCheckHours(int hours)
{
    FCheckHours = hours;
    ScheduleCheck();
}

void TSendMail::ScheduleCheck()
{
    if (FCheckHours <= 0 || !FCheckAccounts || FStopping) {
        FCheckTimer.stop();
        return;
    }
    FCheckTimer.start(std::chrono::milliseconds(FFirstCheckDone ? FCheckHours * FSettings.checkHourMs
                                                                : FSettings.firstCheckMs));
}

void TSendMail::OnCheckTimer()
{
    FFirstCheckDone = true;
    ScheduleCheck();
    QueueChecks();
}

void TSendMail::CheckNow()
{
    QueueChecks();
}

void TSendMail::QueueChecks()
{
    if (!FCheckAccounts || FStopping)
        return;
    for (const TAccount &account : FCheckAccounts()) {
        const auto same = [&account](const TAccount &queued) {
            return queued.Name == account.Name && sessionKey(queued) == sessionKey(account);
        };
        if (std::none_of(FChecks.begin(), FChecks.end(), same))
            FChecks.push_back(account);
    }
    StartCheckIfIdle();
}

void TSendMail::PreOpen(const TAccount &account)
{
    const QString key = sessionKey(account);
    const auto refused = FPreOpenRefused.constFind(key);
    // An account that cannot send a mail gets no session for one either.
    if (FStopping || FLogInsteadOfSend || FBusy || !MailQueue.empty() || !FWaiting.empty()
        || !IsValidSenderAddress(account.FromAddress)
        || (FClient && FSessionKey == key) || (refused != FPreOpenRefused.cend() && !refused->hasExpired()))
        return;
    if (FChecking)
        EndCheck();
    FChecks.push_front(account);
    FPreOpens.insert(key);
    StartCheckIfIdle();
}

// Checks run only while no mail is in hand, queued or waiting for its retry.
void TSendMail::StartCheckIfIdle()
{
    while (!FStopping && !FBusy && !FChecking && !FChecks.empty() && MailQueue.empty() && FWaiting.empty()) {
        const TAccount &account = FChecks.front();
        if (FClient) {
            if (!FClient->isIdle())
                return;  // a session on its way out: the check follows its close
            if (FSessionKey != sessionKey(account)) {
                FIdleTimer.stop();
                FClient->quit();
                return;
            }
            // A warm session of the account has logged in already.
            Tell(DeliveryEvent::What::CheckPassed, account.Name);
            FPreOpens.remove(sessionKey(account));
            FChecks.pop_front();
            continue;
        }
        FChecking = std::move(FChecks.front());
        FChecks.pop_front();
        Guarded(LogLabel::CheckAccount, [this] {
            LogInfo(FChecking->Name, FPreOpens.contains(sessionKey(*FChecking)) ? QStringLiteral("Opening Session")
                                                                                 : QStringLiteral("Start Checking"));
        });
        IdLogFile1 = nullptr;
        NewClient(*FChecking)->check(*FChecking);
        return;
    }
}

void TSendMail::OnCheckFinished(const MailFailure &failure)
{
    const TAccount account = *std::exchange(FChecking, std::nullopt);
    // A refused login is not tried again for every small earthquake: the server may lock the account.
    if (FPreOpens.remove(sessionKey(account)) && failure.stage == MailFailure::Stage::Login)
        FPreOpenRefused.insert(sessionKey(account), QDeadlineTimer(FSettings.preOpenPauseMs));
    if (!failure.text.isEmpty()) {
        QString reason = FailureReason(failure);
        if (reason != failure.text)
            reason += QStringLiteral(" (%1)").arg(failure.text);
        LogFailure(LogLabel::CheckAccount, account.Name + QStringLiteral(": ") + reason);
        Tell(DeliveryEvent::What::CheckFailed, account.Name, failure);
        return;  // the client ends the session
    }
    Tell(DeliveryEvent::What::CheckPassed, account.Name);
    // A mail queued meanwhile for this account goes on the session.
    if (!MailQueue.empty())
        Wake();
    else if (FChecks.empty() && FSettings.keepIdleMs > 0)
        FIdleTimer.start(FSettings.keepIdleMs);
    else
        FClient->quit();
}

// A mail for another account is due: the check makes way, and runs again later.
void TSendMail::EndCheck()
{
    FChecks.push_front(*std::exchange(FChecking, std::nullopt));
    FClient->quitWithoutWaiting();
}

void TSendMail::Release()
{
    if (IdLogFile1 && IdLogFile1->isOpen())
        Guarded(LogLabel::OnTimer, [this] { IdLogFile1->close(); });
    switch (std::exchange(FThen, Then::Done)) {
    case Then::Wait:
        Guarded(LogLabel::SendMail, [this] { Wait(std::move(FEntry)); });
        break;
    case Then::NextRoute: {
        std::deque<TMailQueue::Entry> next;
        next.push_back(std::move(FEntry));
        MailQueue.put_front(std::move(next));
        break;
    }
    case Then::Done:
        if (FEntry && FEntry->OnOutcome)
            Guarded(LogLabel::OnTimer, [this] { FEntry->OnOutcome(FOutcome); });
        break;
    }
    FEntry.reset();
    IdLogFile1 = nullptr;
    FFresh = false;
    FTokenRefused = false;
    FBusy = false;
    emit entryReleased();
    if (!MailQueue.empty())
        Wake();
    else if (FStopping && FClient)
        FClient->quit();  // the session kept for the queued mails is no longer needed
    CheckShutdownDone();
    StartCheckIfIdle();
}
