#pragma once
#include "common/eqinfo.h"
#include "common/records.h"
#include "report/sendcondition.h"
#include <QDateTime>
#include <QStringList>

// The 19 item names in item order; a name's position is its item index.
const QStringList &EqItemNames();

// Map link template used until the settings file names another; "LatLon" marks the coordinates.
inline const QString DefaultGoogleMapsURL =
    QStringLiteral("https://maps.google.com/maps?t=k&ll=36.0,136.0&q=LatLon&z=5&output=classic&dg=opt");

// The subject and body format chosen on the format page.
struct TMailFormat
{
    QStringList Subject;       // item names of the subject, in order
    QStringList Body;          // item names of the body, in order
    QString SubjectTitle;      // normal heading
    QString SubjectTitle2;     // heading at or above the intensity threshold
    int Shindo = 7;            // that threshold in half steps (up-down position)
    bool MapURL = false;       // end the body with a map link
    QString GoogleMapsURL = DefaultGoogleMapsURL;  // link template holding "LatLon"
};

// What composition keeps between reports, and the user's area it composes for.
struct TComposeState
{
    TSendMailMode FSendMailMode = smmNormal;
    float FShindo = 0;
    bool AlreadySent = false;
    QString AreaCode = QStringLiteral("341");  // until the companion sends one
};

// Send decision, then subject and body into mail. False when the report is not mailed.
bool MakeSubjectBody(const QString &text, const TConditionView &conditions,
                     const TMailFormat &format, TComposeState &state,
                     const QDateTime &now, TMailContent &mail);

// Subject form of a report; sets state.FSendMailMode and, unless cancelled, state.FShindo.
TEqInfo MakeEqInfoSubject(const TEqInfo &info, TComposeState &state, const QDateTime &now);
// Body form of a report.
TEqInfo MakeEqInfo(const TEqInfo &info);
// Whole seconds from now until origin + s (s rounded half to even); -1 once passed,
// 10000 for s outside 0 .. <600.
int GetYuyoSec(float s, const QDateTime &origin, const QDateTime &now);
// Names of the three-digit codes of a warning-area item, three to a line.
QString AreaCodesToNames(const QString &areas);
// "位置:39.26N 146.42E" -> "39.26,146.42"
QString MapLatLon(const QString &position);
// Index of the first item name that begins with name; -1 when none does.
int ItemIndexOf(const QString &name);
