#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

class SmtpTranscript;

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
};

using TMailQueue = std::deque<std::unique_ptr<TMailContent>>;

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
