#include "filewrite.h"
#include "failure.h"

#include <QSaveFile>

void ReplaceFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write shows in write()'s count rather than in a flush
    // whose failure commit() would not report.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.setPermissions(permissions)
        && file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return;
    const QString reason = file.errorString();
    file.cancelWriting();
    throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
}
