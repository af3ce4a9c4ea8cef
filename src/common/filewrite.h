#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces the file at path with bytes, or keeps the old file whole: every step (open, a
// short write, flush, commit) is checked, because QSaveFile on Qt 6.4 commits a file
// whose write fell short on a full disk. permissions are set before the file replaces the
// old one. Throws Failure naming the file when it is not replaced.
void ReplaceFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions);
