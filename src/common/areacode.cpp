#include "areacode.h"
#include "common/guarded.h"
#include "eqinfo.h"
#include "failure.h"
#include "globals.h"
#include "log.h"

#include <QFile>
#include <QRegularExpression>

void LoadAreaCode(QList<TAreaCodeRec> &list)
{
    try {
        QFile resource(QStringLiteral(":/rumbla/AreaCode.txt"));
        if (!resource.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Resource AreaCode not found"));
        const QString text = QString::fromUtf8(resource.readAll());
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        for (QString line : text.split(lineBreak, Qt::SkipEmptyParts)) {
            TAreaCodeRec rec;
            CutFirstItem(line, rec.AreaCode);
            rec.Name = line;
            list.append(rec);
        }
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("TRumblaMainForm.LoadAreaCode"), failureText(e));
    }
}

QString AreaCodeToName(const QString &code)
{
    if (code.isEmpty())
        return QString();
    for (const TAreaCodeRec &rec : AreaCodeList) {
        if (rec.AreaCode == code)
            return rec.Name;
    }
    return QString();
}
