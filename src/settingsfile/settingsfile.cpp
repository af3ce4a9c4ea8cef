/*
 * Maps every TSettings field to and from its INI section and key. ReadSettings and WriteSettings
 * each run the SendMail, address and account group inside one Guarded call, then handle the
 * Contents and Feed sections directly. Recipients and accounts are kept as numbered keys or
 * sections behind a count key; they are read back only up to that count and the numbered limit,
 * and on writing everything past the count is removed. Passwords and the feed key are scrambled on
 * the way out and unscrambled on the way in, so memory always holds them plain.
 */
#include "settingsfile.h"
#include "common/guarded.h"
#include "settingsfile/oauthkeys.h"
#include "settingsfile/storedpassword.h"
#include "common/inifile.h"
#include "report/composition.h"
#include "common/loglabels.h"

#include <QFileInfo>
#include <tuple>

namespace {

// The reader and the writer share these names, so renaming one here renames it on both sides and
// keeps old files readable only if the old name stays.
const QString SendMailSection = QStringLiteral("SendMail");
const QString AddressSection = QStringLiteral("AddressList");
const QString ContentsSection = QStringLiteral("Contents");
const QString FeedSection = QStringLiteral("Feed");
const QString AccountPrefix = QStringLiteral("Account");
const QString AddressPrefix = QStringLiteral("Address");
const QString CheckPrefix = QStringLiteral("Check");

// Three-digit suffixes make indexes 0 to 999 the only distinct ones.
constexpr int NumberedLimit = 1000;

// Builds one account from section s; a missing key gets the default written here, such as port 25
// and AuthAuto true, whatever TAccount itself starts with.
TAccount readAccount(const TMemIniFile &ini, const QString &s)
{
    TAccount a;
    a.Name = ini.ReadString(s, QStringLiteral("Name"), QString());
    a.Server = ini.ReadString(s, QStringLiteral("Server"), QString());
    a.Port = ini.ReadInteger(s, QStringLiteral("Port"), 25);
    a.FromName = ini.ReadString(s, QStringLiteral("FromName"), QString());
    a.FromAddress = ini.ReadString(s, QStringLiteral("FromAddress"), QString());
    a.Auth = ini.ReadBool(s, QStringLiteral("Auth"), false);
    a.Username = ini.ReadString(s, QStringLiteral("Username"), QString());
    // The file holds the scrambled form; it is turned back into plain text here, and writeAccount
    // reverses this with StoredPassword.
    a.Password = PasswordFromStored(ini.ReadString(s, QStringLiteral("Password"), QString()));
    a.AuthAuto = ini.ReadBool(s, QStringLiteral("AuthAuto"), true);
    a.AuthLogin = ini.ReadBool(s, QStringLiteral("AuthLogin"), false);
    a.AuthPlain = ini.ReadBool(s, QStringLiteral("AuthPlain"), false);
    a.AuthCRAM_MD5 = ini.ReadBool(s, QStringLiteral("AuthCRAM-MD5"), false);
    a.SSL = ini.ReadBool(s, QStringLiteral("SSL"), false);
    a.UseImplicitTLS = ini.ReadBool(s, QStringLiteral("UseImplicitTLS"), false);
    a.UTF8 = ini.ReadBool(s, QStringLiteral("UTF-8"), false);
    a.Do8Bit = ini.ReadBool(s, QStringLiteral("8bit"), false);
    a.Fallback = ini.ReadBool(s, QStringLiteral("Fallback"), false);
    // Runs after the base fields, reading further keys of the same section into a.
    ReadOAuthKeys(ini, s, a);
    return a;
}

// Mirror of readAccount with the same key names; a key renamed in only one of the two is lost on
// the next read.
void writeAccount(TMemIniFile &ini, const QString &s, const TAccount &a)
{
    ini.WriteString(s, QStringLiteral("Name"), a.Name);
    ini.WriteString(s, QStringLiteral("Server"), a.Server);
    ini.WriteInteger(s, QStringLiteral("Port"), a.Port);
    ini.WriteString(s, QStringLiteral("FromName"), a.FromName);
    ini.WriteString(s, QStringLiteral("FromAddress"), a.FromAddress);
    ini.WriteBool(s, QStringLiteral("Auth"), a.Auth);
    ini.WriteString(s, QStringLiteral("Username"), a.Username);
    ini.WriteString(s, QStringLiteral("Password"), StoredPassword(a.Password));
    ini.WriteBool(s, QStringLiteral("AuthAuto"), a.AuthAuto);
    ini.WriteBool(s, QStringLiteral("AuthLogin"), a.AuthLogin);
    ini.WriteBool(s, QStringLiteral("AuthPlain"), a.AuthPlain);
    ini.WriteBool(s, QStringLiteral("AuthCRAM-MD5"), a.AuthCRAM_MD5);
    ini.WriteBool(s, QStringLiteral("SSL"), a.SSL);
    ini.WriteBool(s, QStringLiteral("UseImplicitTLS"), a.UseImplicitTLS);
    ini.WriteBool(s, QStringLiteral("UTF-8"), a.UTF8);
    ini.WriteBool(s, QStringLiteral("8bit"), a.Do8Bit);
    ini.WriteBool(s, QStringLiteral("Fallback"), a.Fallback);
    WriteOAuthKeys(ini, s, a);
}

// Each read passes the member's current value as its default, so a missing key keeps the TSettings
// default rather than zero or false.
void readFirstGroup(const TMemIniFile &ini, TSettings &s)
{
    s.NotSendToSelf = ini.ReadBool(SendMailSection, QStringLiteral("NotSendToSelf"), s.NotSendToSelf);
    s.InfoToLog = ini.ReadBool(SendMailSection, QStringLiteral("InfoToLog"), s.InfoToLog);
    // Clamped to the range the account page offers: a stored 5000 becomes 3600, a stored -10
    // becomes 0.
    s.RetrySeconds = qBound(0, ini.ReadInteger(SendMailSection, QStringLiteral("RetrySeconds"), s.RetrySeconds),
                            MaxRetrySeconds);
    // Same clamping for the login check: a stored 500 becomes 168, and 0 stays 0.
    s.CheckHours = qBound(0, ini.ReadInteger(SendMailSection, QStringLiteral("CheckHours"), s.CheckHours),
                          MaxCheckHours);

    // Beyond the limit the suffixes repeat; a wild count must not stall the start.
    const int addressCount =
        qMin(ini.ReadInteger(AddressSection, QStringLiteral("AddressCount"), 0), NumberedLimit);
    // Index i pairs an address key with its check key; a skipped entry leaves no gap in
    // s.Addresses, so the next write renumbers the list from 0.
    for (int i = 0; i < addressCount; ++i) {
        // Trimmed first, so a value of only spaces counts as empty and is dropped.
        const QString address =
            ini.ReadString(AddressSection, NumberedKey(AddressPrefix, i), QString()).trimmed();
        // An address with a byte that was no text in a damaged file reaches nobody, and its
        // refusal would fail the mail for every other recipient.
        if (address.isEmpty() || address.contains(QChar::ReplacementCharacter))
            continue;
        // A missing check key reads as checked, matching the TRecipient default.
        s.Addresses.append({address, ini.ReadBool(AddressSection, NumberedKey(CheckPrefix, i), true)});
    }
    s.HideRecipients = ini.ReadBool(AddressSection, QStringLiteral("HideRecipients"), s.HideRecipients);

    // Sections missing from the file are skipped: a count of 3 with only the first and third
    // sections present gives two accounts, numbered 0 and 1 on the next write.
    const int accountCount =
        qMin(ini.ReadInteger(SendMailSection, QStringLiteral("AccountCount"), 0), NumberedLimit);
    for (int i = 0; i < accountCount; ++i) {
        const QString section = NumberedKey(AccountPrefix, i);
        if (ini.SectionExists(section))
            s.Accounts.append(readAccount(ini, section));
    }
}

// Also writes SendOnlyOnKeiho, the condition values and AccountIndex, which ReadSettings reads
// outside the guarded group, so every SendMail key is written in this one place.
void writeFirstGroup(TMemIniFile &ini, const TSettings &s)
{
    ini.WriteBool(SendMailSection, QStringLiteral("NotSendToSelf"), s.NotSendToSelf);
    ini.WriteBool(SendMailSection, QStringLiteral("InfoToLog"), s.InfoToLog);
    ini.WriteBool(SendMailSection, QStringLiteral("SendOnlyOnKeiho"), s.SendOnlyOnKeiho);
    ini.WriteInteger(SendMailSection, QStringLiteral("ConMagValue"), s.ConMagValue);
    ini.WriteInteger(SendMailSection, QStringLiteral("ConShindoValue"), s.ConShindoValue);
    ini.WriteBool(SendMailSection, QStringLiteral("UseShakeyeCondition"), s.UseShakeyeCondition);
    ini.WriteBool(SendMailSection, QStringLiteral("MagEnabled"), s.MagEnabled);
    ini.WriteBool(SendMailSection, QStringLiteral("ShindoEnabled"), s.ShindoEnabled);
    ini.WriteInteger(SendMailSection, QStringLiteral("RetrySeconds"), s.RetrySeconds);
    ini.WriteInteger(SendMailSection, QStringLiteral("CheckHours"), s.CheckHours);

    // The count is written before the entries so that a reader stops at exactly this many.
    const int addressCount = s.Addresses.size();
    ini.WriteInteger(AddressSection, QStringLiteral("AddressCount"), addressCount);
    for (int i = 0; i < addressCount; ++i) {
        ini.WriteString(AddressSection, NumberedKey(AddressPrefix, i), s.Addresses[i].Address);
        ini.WriteBool(AddressSection, NumberedKey(CheckPrefix, i), s.Addresses[i].Checked);
    }
    ini.WriteBool(AddressSection, QStringLiteral("HideRecipients"), s.HideRecipients);
    // A removed recipient must not linger in the file.
    for (int i = addressCount; i < NumberedLimit; ++i) {
        // With 5 recipients written over a file that held 8, indexes 5 to 7 are removed here along
        // with their check keys.
        ini.DeleteKey(AddressSection, NumberedKey(AddressPrefix, i));
        ini.DeleteKey(AddressSection, NumberedKey(CheckPrefix, i));
    }

    const int accountCount = s.Accounts.size();
    ini.WriteInteger(SendMailSection, QStringLiteral("AccountCount"), accountCount);
    // Each section is rewritten key by key from the in-memory account, in the same order
    // readAccount reads it.
    for (int i = 0; i < accountCount; ++i)
        writeAccount(ini, NumberedKey(AccountPrefix, i), s.Accounts[i]);
    // Nor a deleted account with its stored password.
    for (int i = accountCount; i < NumberedLimit; ++i)
        ini.EraseSection(NumberedKey(AccountPrefix, i));

    ini.WriteInteger(SendMailSection, QStringLiteral("AccountIndex"), s.AccountIndex);
}

// Text values are trimmed and missing flags read false, so a file without the section has no
// source; AlarmSeconds keeps its 120 default when missing and is raised to at least 1, so a stored
// 0 or -5 becomes 1.
TFeedSettings readFeed(const TMemIniFile &ini)
{
    TFeedSettings f;
    // Key names are plain ASCII literals, so QLatin1String wraps them without conversion.
    const auto text = [&](const char *key) { return ini.ReadString(FeedSection, QLatin1String(key), QString()).trimmed(); };
    const auto flag = [&](const char *key) { return ini.ReadBool(FeedSection, QLatin1String(key), false); };
    f.Latitude = text("Latitude");
    f.Longitude = text("Longitude");
    f.Area = text("Area");
    f.DMData = flag("DMData");
    // Trimmed before it is unscrambled, so spaces around the stored form do not reach the
    // decoding.
    f.DMDataKey = PasswordFromStored(text("DMDataKey"));
    f.Wolfx = flag("Wolfx");
    f.P2PQuake = flag("P2PQuake");
    f.Drills = flag("Drills");
    f.DMDataApi = text("DMDataApi");
    f.WolfxUrl = text("WolfxUrl");
    f.P2PQuakeUrl = text("P2PQuakeUrl");
    f.P2PQuakeApi = text("P2PQuakeApi");
    f.AlarmSeconds = qMax(1, ini.ReadInteger(FeedSection, QStringLiteral("AlarmSeconds"), f.AlarmSeconds));
    return f;
}

// Writes every Feed key, empty ones included, in the order readFeed reads them; values go out as
// held, without trimming.
void writeFeed(TMemIniFile &ini, const TFeedSettings &f)
{
    const auto text = [&](const char *key, const QString &value) { ini.WriteString(FeedSection, QLatin1String(key), value); };
    const auto flag = [&](const char *key, bool value) { ini.WriteBool(FeedSection, QLatin1String(key), value); };
    text("Latitude", f.Latitude);
    text("Longitude", f.Longitude);
    text("Area", f.Area);
    flag("DMData", f.DMData);
    // The key is stored scrambled; readFeed undoes this with PasswordFromStored.
    text("DMDataKey", StoredPassword(f.DMDataKey));
    flag("Wolfx", f.Wolfx);
    flag("P2PQuake", f.P2PQuake);
    flag("Drills", f.Drills);
    text("DMDataApi", f.DMDataApi);
    text("WolfxUrl", f.WolfxUrl);
    text("P2PQuakeUrl", f.P2PQuakeUrl);
    text("P2PQuakeApi", f.P2PQuakeApi);
    ini.WriteInteger(FeedSection, QStringLiteral("AlarmSeconds"), f.AlarmSeconds);
}

} // namespace

// Compares member by member through std::tie tuples; a field added to TFeedSettings must be added
// to this list as well, or a change to it is never seen as a change.
bool operator==(const TFeedSettings &a, const TFeedSettings &b)
{
    const auto fields = [](const TFeedSettings &f) {
        return std::tie(f.Latitude, f.Longitude, f.Area, f.DMData, f.DMDataKey, f.Wolfx, f.P2PQuake, f.Drills,
                        f.DMDataApi, f.WolfxUrl, f.P2PQuakeUrl, f.P2PQuakeApi, f.AlarmSeconds);
    };
    return fields(a) == fields(b);
}

// Only the defaults that need string values are set here; every other member has its initializer
// in the struct.
TSettings::TSettings()
    : SubjectTitle(QStringLiteral("地震")),
      SubjectTitle2(QStringLiteral("緊急地震")),
      GoogleMapsURL(DefaultGoogleMapsURL)
{
}

// Reads the guarded group first, then the Contents keys, the remaining SendMail keys and the Feed
// section, each falling back to the value the member already holds.
TSettings ReadSettings(const TMemIniFile &ini)
{
    TSettings s;
    Guarded(LogLabel::ReadIni, [&] { readFirstGroup(ini, s); });

    s.SendEach = ini.ReadBool(ContentsSection, QStringLiteral("SendEach"), s.SendEach);
    s.SubjectTitle = ini.ReadString(ContentsSection, QStringLiteral("SubjectTitle"), s.SubjectTitle);
    s.SubjectTitle2 = ini.ReadString(ContentsSection, QStringLiteral("SubjectTitle2"), s.SubjectTitle2);
    s.Shindo = ini.ReadInteger(ContentsSection, QStringLiteral("Shindo"), s.Shindo);
    // A Shindo outside 1 to 14 falls back to 7: a stored 0 or 20 reads as 7.
    if (s.Shindo < 1 || s.Shindo > 14)
        s.Shindo = 7;
    // The file's presence on disk decides, not what the ini holds: an ini for a path not yet
    // written gets the first-start lists.
    if (QFileInfo::exists(ini.FileName())) {
        s.Subject = ini.ReadList(ContentsSection, QStringLiteral("Subject"));
        s.Body = ini.ReadList(ContentsSection, QStringLiteral("Body"));
    } else {
        s.Subject = FirstStartSubject;
        s.Body = FirstStartBody;
    }
    s.MapURL = ini.ReadBool(ContentsSection, QStringLiteral("MapURL"), s.MapURL);
    s.GoogleMapsURL = ini.ReadString(ContentsSection, QStringLiteral("GoogleMapsURL"), s.GoogleMapsURL);

    // These SendMail keys are read outside the guard, so they are still read when the address or
    // account part fails.
    s.SendOnlyOnKeiho = ini.ReadBool(SendMailSection, QStringLiteral("SendOnlyOnKeiho"), s.SendOnlyOnKeiho);
    s.ConMagValue = ini.ReadInteger(SendMailSection, QStringLiteral("ConMagValue"), s.ConMagValue);
    s.ConShindoValue = ini.ReadInteger(SendMailSection, QStringLiteral("ConShindoValue"), s.ConShindoValue);
    s.MagEnabled = ini.ReadBool(SendMailSection, QStringLiteral("MagEnabled"), s.MagEnabled);
    s.ShindoEnabled = ini.ReadBool(SendMailSection, QStringLiteral("ShindoEnabled"), s.ShindoEnabled);
    s.UseShakeyeCondition =
        ini.ReadBool(SendMailSection, QStringLiteral("UseShakeyeCondition"), s.UseShakeyeCondition);
    // Stays -1 when the key is missing.
    s.AccountIndex = ini.ReadInteger(SendMailSection, QStringLiteral("AccountIndex"), s.AccountIndex);
    // The Feed member is replaced as a whole; its own defaults apply to keys the section lacks.
    s.Feed = readFeed(ini);
    return s;
}

// Writes the guarded group, then Contents, then Feed, so a failure among addresses or accounts
// still leaves the message contents and feed settings written.
void WriteSettings(TMemIniFile &ini, const TSettings &s)
{
    Guarded(LogLabel::WriteIni, [&] { writeFirstGroup(ini, s); });

    ini.WriteBool(ContentsSection, QStringLiteral("SendEach"), s.SendEach);
    ini.WriteString(ContentsSection, QStringLiteral("SubjectTitle"), s.SubjectTitle);
    ini.WriteString(ContentsSection, QStringLiteral("SubjectTitle2"), s.SubjectTitle2);
    ini.WriteInteger(ContentsSection, QStringLiteral("Shindo"), s.Shindo);
    // The subject and body item lists are written whole, so an empty list is stored as such rather
    // than falling back to the first-start lists on the next read.
    ini.WriteList(ContentsSection, QStringLiteral("Subject"), s.Subject);
    ini.WriteList(ContentsSection, QStringLiteral("Body"), s.Body);
    ini.WriteBool(ContentsSection, QStringLiteral("MapURL"), s.MapURL);
    ini.WriteString(ContentsSection, QStringLiteral("GoogleMapsURL"), s.GoogleMapsURL);
    writeFeed(ini, s.Feed);
}

// Every key is set on the in-memory ini first and written out to path by UpdateFile at the end.
void SaveSettingsFile(const QString &path, const TSettings &settings)
{
    TMemIniFile ini(path);
    WriteSettings(ini, settings);
    ini.UpdateFile();
}
