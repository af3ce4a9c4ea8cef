#pragma once
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

constexpr int EqItemCount = 19;

// One report: its 19 items in line order (also used for the subject and body forms).
struct TEqInfo
{
    std::array<QString, EqItemCount> Items;
};

enum TSendMailMode { smmNormal, smmKunren, smmTest, smmCancel };

// Kind of a report from its item 0: "1" drill, "2" test, "3" cancel, else normal.
TSendMailMode SendMailModeOf(const QString &item0);

// Cuts the first comma-separated item off s into head.
void CutFirstItem(QString &s, QString &head);

// A report line cut into 19 items; nothing for an empty line.
std::optional<TEqInfo> TextToEqInfo(const QString &text);

// The zero date-time (1899/12/30 00:00:00) stands for a missing or invalid time.
QDateTime ZeroDateTime();
bool IsZeroDateTime(const QDateTime &t);

// "yyyymmddhhnnss" as local time; zero for a wrong length or an impossible date.
// A non-numeric group logs under "StrToDateTimeEx2".
QDateTime StrToDateTimeEx2(const QString &text);

// Intensity class text ("0" .. "7", "5弱", "5強", "6弱", "6強") of a value.
QString ShindoText(float value);

// Accuracy texts by code 0..4.
inline const std::array<QString, 5> AccuracyNames = {
    QStringLiteral("グリッドサーチ法（高）"),
    QStringLiteral("テリトリー法（中）"),
    QStringLiteral("警報"),
    QStringLiteral("キャンセル報"),
    QStringLiteral("レベル法（低）"),
};
