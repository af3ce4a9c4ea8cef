/*
 * Groups report lines by their key into records, kept in the order the keys first arrive.
 */
#include "report/intake.h"

namespace {
constexpr int KeyLength = 14;
}

QString ReportKey(const QString &line)
{
    // A line of exactly 14 characters gets no key, since it must be longer than that.
    return line.size() > KeyLength ? line.left(KeyLength) : QString();
}

void FileReport(QList<TInfoRec> &infoList, const QString &key, const QString &line)
{
    for (TInfoRec &rec : infoList) {
        if (rec.ID == key) {
            rec.HoList.append(line);
            return;
        }
    }
    infoList.append(TInfoRec{key, QStringList{line}});
}
