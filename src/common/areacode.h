#pragma once
#include <QList>
#include <QString>

struct TAreaCodeRec
{
    QString AreaCode;
    QString Name;
};

// Appends the built-in 189-row table to list (failures logged as "TRumblaMainForm.LoadAreaCode").
void LoadAreaCode(QList<TAreaCodeRec> &list);

// Name of an area code in AreaCodeList; empty when unknown.
QString AreaCodeToName(const QString &code);
