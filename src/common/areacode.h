#pragma once
#include <QList>
#include <QString>

struct TAreaCodeRec
{
    QString AreaCode;
    QString Name;
};

// The built-in 189-row table, read on first use; empty when it cannot be read (logged as
// "TRumblaMainForm.LoadAreaCode").
const QList<TAreaCodeRec> &AreaCodeTable();

// Name of an area code in the table; empty when unknown.
QString AreaCodeToName(const QString &code);

// Code of an area name as the table writes it; empty when unknown.
QString AreaCodeForName(const QString &name);
