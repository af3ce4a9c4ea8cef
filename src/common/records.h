#pragma once
#include "mailoutcome.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class SmtpTranscript;

// How an account with Auth on signs in: its password, an OAuth 2.0 token got with the
// refresh token of a browser or device sign-in, or a token printed by a command.
enum class TAuthMethod { Password = 0, Browser = 1, Command = 2 };

// One sender account.
struct TAccount
{
    QString Name;
    QString Server;
    int Port = 0;
    QString FromName;
    QString FromAddress;
    bool Auth = false;
    QString Username;
    QString Password;  // plain in memory; scrambled only in the settings file
    bool AuthAuto = false;
    bool AuthLogin = false;
    bool AuthPlain = false;
    bool AuthCRAM_MD5 = false;
    bool SSL = false;
    bool UseImplicitTLS = false;
    bool UTF8 = false;
    bool Do8Bit = false;
    bool Fallback = false;  // tried when the shown account cannot deliver a mail
    TAuthMethod AuthMethod = TAuthMethod::Password;
    QString OAuthProvider;  // "microsoft", "google" or "custom"
    QString OAuthClientId;
    QString OAuthClientSecret;  // plain in memory; scrambled only in the settings file
    QString OAuthTenant;        // Microsoft's tenant; empty: common
    QString OAuthAuthUrl;
    QString OAuthTokenUrl;
    QString OAuthDeviceUrl;
    QString OAuthScope;
    QString OAuthRefreshToken;  // plain in memory; scrambled only in the settings file
    QString TokenCommand;       // run with sh -c; the first line it prints is the access token
};
using PAccount = TAccount *;

// One queued mail. The queue owns it, its account copy and its address list;
// the transcript writer is only borrowed.
struct TMailContent
{
    QString Subject;
    QString Body;
    SmtpTranscript *IdLogFile = nullptr;
    std::unique_ptr<TAccount> Account;
    QStringList AddressList;
    bool HideRecipients = false;  // the addresses go in the envelope only, not in the To header
    // Told once the mail is sent, written to the log page or given up; only the test send sets it.
    std::function<void(const TMailOutcome &)> OnOutcome;
    // A transient failure is tried again until then; unset for the test send, tried once.
    std::optional<QDeadlineTimer> Deadline;
    // The accounts checked as fallbacks, other than Account, in list order; the mail goes
    // by each of them when Account cannot deliver it. Account is route 0, Fallbacks[i] i + 1.
    QList<TAccount> Fallbacks;
    int Route = 0;
    bool RouteUntried = false;  // moved to a route not tried yet: tried even past the deadline
    QDeadlineTimer FallbackAt;  // half the deadline: transient failures turn to the fallbacks
    // Fixed at the first attempt, so that two copies of the mail are known as one.
    QByteArray MessageId;  // with its angle brackets
    QDateTime Date;
    int Attempts = 0;     // attempts begun
    MailFailure LastFailure;  // the last attempt's
};

// The program-wide mail queue, first in first out. A push tells the sender, which takes
// the mail on a later turn of the event loop, never inside the producer's call.
class TMailQueue
{
public:
    using Entry = std::unique_ptr<TMailContent>;

    void push_back(Entry mail)
    {
        FEntries.push_back(std::move(mail));
        if (FOnPush)
            FOnPush();
    }
    Entry take_front()
    {
        Entry mail = std::move(FEntries.front());
        FEntries.pop_front();
        return mail;
    }
    // The sender puts mails back ahead of the others, in the order given; no wake-up.
    void put_front(std::deque<Entry> mails)
    {
        for (auto mail = mails.rbegin(); mail != mails.rend(); ++mail)
            FEntries.push_front(std::move(*mail));
    }
    // Takes out every mail that matches, in order.
    template <typename Match>
    std::deque<Entry> take_if(Match match)
    {
        std::deque<Entry> taken;
        for (auto mail = FEntries.begin(); mail != FEntries.end();) {
            if (*mail && match(**mail)) {
                taken.push_back(std::move(*mail));
                mail = FEntries.erase(mail);
            } else {
                ++mail;
            }
        }
        return taken;
    }
    bool empty() const { return FEntries.empty(); }
    size_t size() const { return FEntries.size(); }
    const Entry &front() const { return FEntries.front(); }
    const Entry &back() const { return FEntries.back(); }
    void clear() { FEntries.clear(); }

    // The sender's wake-up; empty to stop listening.
    void setOnPush(std::function<void()> onPush) { FOnPush = std::move(onPush); }

private:
    std::deque<Entry> FEntries;
    std::function<void()> FOnPush;
};

// The report lines received for one earthquake key.
struct TInfoRec
{
    QString ID;
    QStringList HoList;
};

// One planned line of a simulated series.
struct TDummyRec
{
    QDateTime ReceiveTime;
    QString Data;
};

// The text of an address before its first "@"; empty when it has none.
inline QString AddressLocalPart(const QString &address)
{
    const int at = address.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.left(at);
}
