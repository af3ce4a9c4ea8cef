#pragma once
#include "common/records.h"
#include "settingsfile/recipients.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMemIniFile;

// The warning services the relay's own feeder listens to, and where the user is. A file
// without the section has no source.
struct TFeedSettings
{
    QString Latitude;   // decimal degrees with "."; empty: not given
    QString Longitude;
    QString Area;       // the user's three-digit area code; empty: none
    bool DMData = false;
    QString DMDataKey;  // plain in memory; scrambled in the settings file
    bool Wolfx = false;
    bool P2PQuake = false;
    bool Drills = false;
    // A private or test server in place of a service's own; empty: the service's.
    QString DMDataApi;
    QString WolfxUrl;
    QString P2PQuakeUrl;
    QString P2PQuakeApi;
    int AlarmSeconds = 120;  // every source this long without a connection is trouble

    bool AnySource() const { return DMData || Wolfx || P2PQuake; }
};

// Every key alike, those the page does not show included.
bool operator==(const TFeedSettings &a, const TFeedSettings &b);

// Every setting of the settings file, named by its key; members hold the defaults.
struct TSettings
{
    // [SendMail]
    bool NotSendToSelf = true;
    bool InfoToLog = false;
    bool SendOnlyOnKeiho = false;
    int ConMagValue = 10;
    int ConShindoValue = 7;
    bool UseShakeyeCondition = true;
    bool MagEnabled = false;
    bool ShindoEnabled = false;
    int AccountIndex = -1;
    int RetrySeconds = 120;  // transient failures are retried this long after the report
    int CheckHours = 24;     // the accounts' logins are checked this often; 0: never
    // [AddressList]
    QList<TRecipient> Addresses;
    bool HideRecipients = false;  // "宛先を表示しない (Bcc)": the addresses go in the envelope only
    // [AccountNNN]
    QList<TAccount> Accounts;
    // [Contents]
    bool SendEach = true;
    QString SubjectTitle;
    QString SubjectTitle2;
    int Shindo = 7;
    QStringList Subject;
    QStringList Body;
    bool MapURL = false;
    QString GoogleMapsURL;
    // [Feed]
    TFeedSettings Feed;

    TSettings();
};

// The longest retry time the account page offers.
constexpr int MaxRetrySeconds = 3600;
// The longest interval of the login check: a week.
constexpr int MaxCheckHours = 168;

// The item lists a first start offers, so that a report mails before anything is chosen.
inline const QStringList FirstStartSubject = {QStringLiteral("震央地名"), QStringLiteral("マグニチュード"),
                                              QStringLiteral("最大震度")};
inline const QStringList FirstStartBody = {QStringLiteral("報番号"), QStringLiteral("地震発生時刻"),
                                           QStringLiteral("震央地名"), QStringLiteral("マグニチュード"),
                                           QStringLiteral("震源の深さ"), QStringLiteral("現在地の予想震度"),
                                           QStringLiteral("精度"), QStringLiteral("警報発令地域")};

// Reads every setting. Without a file on disk the subject and body lists are the first
// start's; a file without those keys gives empty lists. A failure among the SendMail, address and account entries is logged
// as "TSendMailForm.ReadIni" and ends that group only; what was read so far is kept.
TSettings ReadSettings(const TMemIniFile &ini);

// Stores every setting in the order of a file written from scratch. A failure in the first
// group is logged as "TSendMailForm.WriteIni"; the Contents section is still written.
// Address entries and account sections beyond the counts are removed.
void WriteSettings(TMemIniFile &ini, const TSettings &settings);

// Writes settings as a whole new settings file at path.
void SaveSettingsFile(const QString &path, const TSettings &settings);
