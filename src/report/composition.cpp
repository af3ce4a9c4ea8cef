/*
 * Builds the mail for one report line. TextToEqInfo parses the line into items, the send
 * conditions decide whether to mail it, and MakeSubjectBody assembles the subject and body from
 * the item names chosen in TMailFormat. Each item has a subject form (SubjectItem) and a body form
 * (BodyItem), and both fall back to SharedItem. TComposeState carries the send mode, the forecast
 * intensity and whether the conditions have already passed from one call to the next.
 */
#include "report/composition.h"
#include "common/areacode.h"
#include "report/textnumber.h"

#include <QUrl>
#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr int PositionItem = 9;  // "震源の緯度・経度"

QString TimeText(const QString &item)
{
    return StrToDateTimeEx2(item).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString AccuracyText(const QString &item)
{
    bool ok = false;
    const int code = item.toInt(&ok);
    // A code that is not a number or lies outside AccuracyNames gives an empty item.
    if (!ok || code < 0 || code >= int(AccuracyNames.size()))
        return QString();
    return QStringLiteral("精度:") + AccuracyNames[code];
}

// Items whose subject and body forms agree.
QString SharedItem(const TEqInfo &info, int i)
{
    const auto &it = info.Items;
    switch (i) {
    case 1: return QStringLiteral("ID:") + it[1];
    case 2:
        // Item 2 takes its suffix from item 3: "0" gives 報, and any other value gives the 報(終)
        // form.
        return QStringLiteral("第") + it[2]
               + (it[3] == QLatin1String("0") ? QStringLiteral("報") : QStringLiteral("報(終)"));
    case 4: return QStringLiteral("発表:") + TimeText(it[4]);
    case 5: return QStringLiteral("受信:") + TimeText(it[5]);
    case 6: return QStringLiteral("発生:") + TimeText(it[6]);
    case 12: return QStringLiteral("予想:") + it[12];
    case 13: return QStringLiteral("最大:") + it[13];
    case 14: return QStringLiteral("P波:") + it[14] + QStringLiteral("秒");
    case 15: return QStringLiteral("S波:") + it[15] + QStringLiteral("秒");
    case 16: return AccuracyText(it[16]);
    case 18: return QStringLiteral("結果:") + it[18];
    default: return QString();
    }
}

QString YuyoText(const TEqInfo &info, const QDateTime &now)
{
    // An S-wave value that does not parse as a number, or a zero origin time, falls back to the
    // plain S-wave item.
    const std::optional<float> s = ToSingle(info.Items[15]);
    const QDateTime origin = StrToDateTimeEx2(info.Items[6]);
    if (!s || IsZeroDateTime(origin))
        return SharedItem(info, 15);
    const int n = GetYuyoSec(*s, origin, now);
    // Zero whole seconds left, as with 700 ms to go, already shows 到達.
    return n > 0 ? QStringLiteral("猶予:%1秒").arg(n) : QStringLiteral("到達");
}

QString SubjectItem(const TEqInfo &info, int i, TComposeState &state, const QDateTime &now)
{
    const auto &it = info.Items;
    switch (i) {
    case 7:
    case 8:
    case 9: return it[i];
    case 10: return QStringLiteral("M") + it[10];
    case 11: return it[11] + QStringLiteral("km");
    case 12:
        // Item 12 also records the forecast intensity, 0 when it is not a number, for the heading
        // choice in MakeSubjectBody.
        state.FShindo = ToSingle(it[12]).value_or(0.0f);
        return SharedItem(info, 12);
    case 15: return YuyoText(info, now);
    case 17:
        // The item holds the marker text only when KeihoExists is true for the user's area code;
        // otherwise it is empty.
        return KeihoExists(it[17], state.AreaCode) ? QStringLiteral("警報") : QString();
    default: return SharedItem(info, i);
    }
}

QString BodyItem(const TEqInfo &info, int i)
{
    const auto &it = info.Items;
    switch (i) {
    case 7: return QStringLiteral("震央:") + it[7];
    case 8: return QStringLiteral("コード:") + it[8];
    case 9: return QStringLiteral("位置:") + it[9];
    case 10: return QStringLiteral("規模:") + it[10];
    case 11: return QStringLiteral("深さ:") + it[11] + QStringLiteral("km");
    case 17: {
        // trimmed drops the trailing separator that AreaCodesToNames adds after the last name.
        const QString names = AreaCodesToNames(it[17]).trimmed();
        return names.isEmpty() ? QStringLiteral("警報:なし") : QStringLiteral("警報:") + CRLF + names;
    }
    default: return SharedItem(info, i);
    }
}

QString CancelNotice(const TEqInfo &info)
{
    return QStringLiteral("速報(ID:") + info.Items[1] + QStringLiteral(")は") + CRLF
           + QStringLiteral("キャンセル（取り消し）されました。");
}

// Percent-encodes the coordinates but keeps commas, then replaces every "LatLon", in any letter
// case, in a copy of the template.
QString MapLink(const QString &templ, const TEqInfo &body)
{
    // The coordinates come from the report line: keep them URL-safe.
    const QString coords = QString::fromLatin1(
        QUrl::toPercentEncoding(MapLatLon(body.Items[PositionItem]), QByteArrayLiteral(",")));
    QString link = templ;
    return link.replace(QStringLiteral("LatLon"), coords, Qt::CaseInsensitive);
}

QString MarkerOf(TSendMailMode mode)
{
    switch (mode) {
    case smmKunren: return QStringLiteral("(訓練)");
    case smmTest: return QStringLiteral("(Test)");
    default: return QString();
    }
}

} // namespace

const QStringList &EqItemNames()
{
    static const QStringList names{
        QStringLiteral("ToolType"),         QStringLiteral("地震 ID"),
        QStringLiteral("報番号"),           QStringLiteral("最終報"),
        QStringLiteral("発表時刻"),         QStringLiteral("受信時刻"),
        QStringLiteral("地震発生時刻"),     QStringLiteral("震央地名"),
        QStringLiteral("震央コード"),       QStringLiteral("震源の緯度・経度"),
        QStringLiteral("マグニチュード"),   QStringLiteral("震源の深さ"),
        QStringLiteral("現在地の予想震度"), QStringLiteral("最大震度"),
        QStringLiteral("P波の猶予時間"),    QStringLiteral("S波の猶予時間"),
        QStringLiteral("精度"),             QStringLiteral("警報発令地域"),
        QStringLiteral("計算結果")};
    return names;
}

int ItemIndexOf(const QString &name)
{
    const QStringList &names = EqItemNames();
    for (int i = 0; i < names.size(); ++i) {
        // This is a prefix match: a short name such as "地震" hits "地震 ID" at index 1 before it can
        // reach "地震発生時刻".
        if (names[i].left(name.size()) == name)
            return i;
    }
    return -1;
}

int GetYuyoSec(float s, const QDateTime &origin, const QDateTime &now)
{
    // The range is tested in negated form, so a NaN s also takes the 10000 branch.
    if (!(s >= 0.0f && s < 600.0f))
        return 10000;
    // nearbyint follows the default rounding mode: a half goes to the even second.
    const QDateTime arrival = origin.addSecs(qint64(std::nearbyint(double(s))));
    // Example: s 12.5 rounds to 12; with origin 10:00:00 and now 10:00:05.300, 6700 ms are left,
    // which truncates to 6.
    const qint64 left = now.msecsTo(arrival);
    if (left < 0)
        return -1;
    return int(left / 1000);
}

QString AreaCodesToNames(const QString &areas)
{
    QString result;
    int count = 0;
    // Example: "341342343344" gives name, space, name, space, name, CRLF, name, space. A last
    // piece shorter than three characters is still looked up.
    for (int pos = 0; pos < areas.size(); pos += 3, ++count) {
        result += AreaCodeToName(areas.mid(pos, 3));
        result += count % 3 == 2 ? CRLF : QStringLiteral(" ");
    }
    return result;
}

QString MapLatLon(const QString &position)
{
    QString coords = position;
    // Traced on "位置:39.26N 146.42E": the prefix is dropped, the space becomes a comma, then N and
    // E are removed in either case.
    coords.remove(QStringLiteral("位置:"));
    coords.replace(QLatin1Char(' '), QLatin1Char(','));
    coords.remove(QLatin1Char('N'), Qt::CaseInsensitive);
    coords.remove(QLatin1Char('E'), Qt::CaseInsensitive);
    return coords;
}

TEqInfo MakeEqInfoSubject(const TEqInfo &info, TComposeState &state, const QDateTime &now)
{
    TEqInfo form;
    // The mode is set before the cancel check, so a cancel leaves FShindo at its previous value.
    state.FSendMailMode = SendMailModeOf(info.Items[0]);
    if (state.FSendMailMode == smmCancel)
        return form;
    // Index 0 is the tool type and stays empty in the form.
    for (int i = 1; i < EqItemCount; ++i)
        form.Items[i] = SubjectItem(info, i, state, now);
    return form;
}

TEqInfo MakeEqInfo(const TEqInfo &info)
{
    TEqInfo form;
    for (int i = 1; i < EqItemCount; ++i)
        form.Items[i] = BodyItem(info, i);
    return form;
}

bool MakeSubjectBody(const QString &text, const TConditionView &conditions,
                     const TMailFormat &format, TComposeState &state,
                     const QDateTime &now, TMailContent &mail)
{
    const std::optional<TEqInfo> info = TextToEqInfo(text);
    if (!info)
        return false;

    // Once one report in this state passes the conditions, later ones skip the check and are
    // mailed.
    if (!state.AlreadySent) {
        if (!CheckSendCondition(conditions, state.AreaCode, *info))
            return false;
        state.AlreadySent = true;
    }

    if (!format.Subject.isEmpty()) {
        const TEqInfo subject = MakeEqInfoSubject(*info, state, now);
        // The cancel subject and notice replace the mail only when a subject format exists.
        // Without one, the normal body follows instead.
        if (state.FSendMailMode == smmCancel) {
            mail.Subject = QStringLiteral("キャンセル報");
            mail.Body = CancelNotice(*info);
            return true;
        }
        mail.Subject = MarkerOf(state.FSendMailMode);
        // format.Shindo is in half steps: 7 sets a threshold of 3.5, so a forecast of 4.0 selects
        // SubjectTitle2.
        mail.Subject += state.FShindo >= format.Shindo / 2.0f ? format.SubjectTitle2
                                                              : format.SubjectTitle;
        for (const QString &name : format.Subject) {
            const int i = ItemIndexOf(name);
            // A name that matches no item is skipped.
            if (i != -1)
                mail.Subject += QLatin1Char(' ') + subject.Items[i];
        }
    }

    // The time heading is written even when the body format is empty.
    mail.Body = QLatin1Char('(') + now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                + QStringLiteral(" 現在)") + CRLF + CRLF;
    if (!format.Body.isEmpty()) {
        const TEqInfo body = MakeEqInfo(*info);
        for (const QString &name : format.Body) {
            const int i = ItemIndexOf(name);
            if (i != -1)
                mail.Body += body.Items[i] + CRLF;
        }
        // The link reads item 9 of the body form, which carries the 位置: prefix that MapLatLon
        // strips.
        if (format.MapURL)
            mail.Body += CRLF + MapLink(format.GoogleMapsURL, body);
    }
    return true;
}
