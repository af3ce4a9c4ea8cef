/*
 * Loads the built-in area-code table from a Qt resource on first use. Lookups scan it linearly in
 * either direction and return the first matching row.
 */
#include "areacode.h"
#include "common/guarded.h"
#include "eqinfo.h"
#include "failure.h"
#include "common/loglabels.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QList<TAreaCodeRec> loadAreaCode()
{
    QFile resource(QStringLiteral(":/rumbla/AreaCode.txt"));
    if (!resource.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Resource AreaCode not found"));
    const QString text = QString::fromUtf8(resource.readAll());
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QList<TAreaCodeRec> list;
    // Each non-empty line splits at its first comma: the part before is the code and the rest,
    // later commas included, is the name. A line without a comma becomes a code with an empty
    // name.
    for (QString line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        TAreaCodeRec rec;
        CutFirstItem(line, rec.AreaCode);
        rec.Name = line;
        list.append(rec);
    }
    return list;
}

} // namespace

const QList<TAreaCodeRec> &AreaCodeTable()
{
    // Being a function-local static, the table is built once; a failed load leaves it empty for
    // the rest of the run, with no retry.
    static const QList<TAreaCodeRec> table =
        GuardedValue(LogLabel::MainLoadAreaCode, QList<TAreaCodeRec>(), loadAreaCode);
    return table;
}

namespace {

// The other column of the first row whose `key` column holds `value`.
QString LookUp(QString TAreaCodeRec::*key, QString TAreaCodeRec::*other, const QString &value)
{
    // An empty value returns at once, so it never matches a row whose column is empty.
    if (value.isEmpty())
        return QString();
    for (const TAreaCodeRec &rec : AreaCodeTable()) {
        if (rec.*key == value)
            return rec.*other;
    }
    return QString();
}

} // namespace

QString AreaCodeToName(const QString &code)
{
    return LookUp(&TAreaCodeRec::AreaCode, &TAreaCodeRec::Name, code);
}

QString AreaCodeForName(const QString &name)
{
    return LookUp(&TAreaCodeRec::Name, &TAreaCodeRec::AreaCode, name);
}
