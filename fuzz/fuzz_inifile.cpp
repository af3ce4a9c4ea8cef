// A settings file as someone may have left it: loaded, read, written back.
#include "fuzzsupport.h"

#include "common/globals.h"
#include "common/inifile.h"

#include <QFile>

namespace {

QByteArray FileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = ExePath(QStringLiteral("Rumbla.ini"));
    QFile::remove(name);
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(FuzzBytes(data, size)) != qint64(size))
            return 0;
    }
    try {
        TMemIniFile ini(name);
        for (const QString &section : ini.Sections()) {
            ini.ReadString(section, QStringLiteral("Name"), QString());
            ini.ReadInteger(section, QStringLiteral("Port"), 25);
            ini.ReadBool(section, QStringLiteral("Auth"), false);
            ini.ReadList(section, QStringLiteral("Subject"));
        }
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("AreaCode"), QStringLiteral("341"));
        ini.UpdateFile();
        // What we wrote reads back into the same file.
        const QByteArray written = FileBytes(name);
        TMemIniFile(name).UpdateFile();
        FuzzCheck(FileBytes(name) == written, "a written settings file reads back unchanged");
    } catch (const std::exception &) {
        // A file that cannot be read is reported to the caller; nothing more to check.
    }
    return 0;
}
