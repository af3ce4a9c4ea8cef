#pragma once
#include "smtpclient.h"

#include "common/records.h"

#include <QObject>
#include <QPointer>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <deque>
#include <map>
#include <functional>
#include <optional>
#include <memory>

// Takes each queued mail on the turn of the event loop after it was queued, one at a
// time and in order, and delivers it over SMTP, or writes it to the log page while the
// simulation asks for that. While a mail is in hand FBusy is on; the event loop keeps
// running during the delivery. After an accepted mail the authenticated session is kept
// for the next mail of the same account until it has been idle for a while. At most one
// connection exists at a time.
//
// A mail that fails for now (no connection, no reply, a lost connection, a 4xx) waits and
// is tried again until its deadline. The pause belongs to the account, not the mail: 1 s,
// doubling up to 15 s; every mail waiting for the account goes on its next attempt, and a
// new mail for it starts that attempt at once. A waiting mail never holds back another.
//
// While no mail is in hand the accounts' logins are checked now and then: connect, TLS,
// EHLO and AUTH, then QUIT, with no mail. A mail for the account being checked goes out on
// the check's session once it has logged in; a mail for another account ends the check,
// which runs again later.
class TSendMail : public QObject
{
    Q_OBJECT
public:
    explicit TSendMail(TMailQueue &queue, QObject *parent = nullptr);
    ~TSendMail() override;

    // Tests shorten the limits and trust their own certificate authority.
    void setSmtpSettings(const SmtpSettings &settings);

    bool Busy() const { return FBusy; }
    // The simulation's switch: mails go to the log page instead of the recipients.
    void SetLogInsteadOfSend(bool on) { FLogInsteadOfSend = on; }
    bool LogInsteadOfSend() const { return FLogInsteadOfSend; }
    // Shutdown has begun: no further mail is taken.
    bool Stopping() const { return FStopping; }

    // Program end: the mail in hand and then the queued mails are sent, the session ended
    // with QUIT; shutdownFinished() follows once nothing is left, or after limitMs, when
    // the mail in hand is cut off and each queued one is named in the error log. Mails
    // queued after that are not taken.
    void Shutdown(int limitMs);

    // The login check: accounts() gives the accounts to check, in order; they are checked
    // every `hours` (0: never), the first time settings' firstCheckMs after this call.
    void SetCheckPlan(std::function<QList<TAccount>()> accounts, int hours);
    void SetCheckHours(int hours);
    // "接続確認": the accounts are checked once, as soon as no mail is in hand.
    void CheckNow();
    // A new earthquake: the account's session is opened and logged in now, without a mail,
    // so that the series' first mail finds it ready; a login check goes first of the checks.
    // Not while mails go to the log page, a mail is in hand or due, or the account's session
    // is up already, nor for an account without a valid sender address; not for settings'
    // preOpenPauseMs after the account's login was refused.
    void PreOpen(const TAccount &account);
    // OAuth accounts: the settings file (the token command runs only while nobody else may
    // write it), and where a new refresh token is kept, or an empty one on sign-out.
    void SetOAuth(const QString &settingsPath, std::function<void(const TAccount &, const QString &)> store);

signals:
    // What the tray tells of the mail.
    void delivery(const DeliveryEvent &event);
    // An entry has been handled and released.
    void entryReleased();
    void shutdownFinished();

private:
    void Wake();
    void OnTimer();
    bool SendMail();
    void StartSession();
    SmtpClient *NewClient(const TAccount &account);
    OAuthTokenSource *TokenSource(const TAccount &account);
    void OnConnected();
    void OnSendFinished(const MailFailure &failure, bool stale);
    void OnClosed(SmtpClient *client, const QString &quitError);
    void OnIdle();
    void OnShutdownLimit();
    void DropQueued();
    void Release();
    void CheckShutdownDone();
    void Wait(TMailQueue::Entry mail);
    void RequeueWaiting(const QString &account);
    void OnRetryTimer();
    void ArmRetryTimer();
    bool GiveUpIfLate(TMailContent &mail);
    void GiveUp(const TMailContent &mail);
    void Tell(DeliveryEvent::What what, const QString &account, const MailFailure &failure = {});
    void ScheduleCheck();
    void OnCheckTimer();
    void QueueChecks();
    void StartCheckIfIdle();
    void OnCheckFinished(const MailFailure &failure);
    void EndCheck();

    // An account whose last attempt failed for now.
    struct Backoff
    {
        int pauseSeconds = 0;
        QDeadlineTimer next;  // its next attempt
    };

    TMailQueue &MailQueue;
    SmtpSettings FSettings;
    std::unique_ptr<TMailContent> FEntry;  // the mail in hand
    SmtpMail FMail;                        // FEntry as the client sends it
    TMailOutcome FOutcome;                 // what became of FEntry, told at its release
    SmtpTranscript *IdLogFile1 = nullptr;
    QPointer<SmtpClient> FClient;          // the one connection: the mail's or a kept session
    QString FSessionKey;                   // the account FClient is logged in for
    QString FSessionName;                  // its account name, for the info log
    QTimer FIdleTimer;
    QTimer FShutdownTimer;
    QTimer FRetryTimer;
    std::deque<TMailQueue::Entry> FWaiting;  // mails waiting for a retry, oldest first
    QHash<QString, Backoff> FBackoff;        // by session key
    // What becomes of FEntry once released.
    enum class Then { Done, Wait, NextRoute };
    Then AfterFailure(const MailFailure &failure);
    Then FThen = Then::Done;
    std::function<QList<TAccount>()> FCheckAccounts;
    int FCheckHours = 0;
    bool FFirstCheckDone = false;
    QTimer FCheckTimer;
    std::deque<TAccount> FChecks;  // accounts waiting for their check
    std::optional<TAccount> FChecking;  // the account FClient checks, with no mail in hand
    QSet<QString> FPreOpens;            // session keys of the checks that open a session for a mail
    QHash<QString, QDeadlineTimer> FPreOpenRefused;  // by session key: no pre-open until then
    QString FSettingsPath;
    std::function<void(const TAccount &, const QString &)> FStoreRefreshToken;
    std::map<QString, std::unique_ptr<OAuthTokenSource>> FTokenSources;  // by account and sign-in
    bool FTokenRefused = false;  // FEntry's token was refused once: the next is its last try
    bool FBusy = false;
    bool FWakePosted = false;
    bool FFresh = false;     // FEntry goes out on a new connection once FClient has closed
    bool FStopping = false;
    bool FLogInsteadOfSend = false;
    bool FShutdownDone = false;
};
