#pragma once
#include "common/records.h"
#include <QList>
#include <QString>

// The earthquake key of a report line: its first 14 characters when it is longer;
// empty (no key) otherwise.
QString ReportKey(const QString &line);

// Files line under key: into the first record with that ID, or a new one appended.
void FileReport(QList<TInfoRec> &infoList, const QString &key, const QString &line);
