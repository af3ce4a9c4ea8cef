/*
 * Decides where the settings and state files live, then makes those folders. SetProgramFolders
 * gathers facts about the executable folder and the environment and passes them to
 * ChooseProgramFolders, which has no side effects. It then creates both chosen folders and stores
 * the result in the globals SettingsDir, SettingsPerUser and ExeDir.
 */
#include "programfolders.h"

#include "common/globals.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString iniName = QStringLiteral("Rumbla.ini");
const QString appFolder = QStringLiteral("Rumbla");

// The XDG rules: a base folder given as a relative path is invalid and ignored.
QString baseFolder(const QString &value, const QString &home, const QString &fallback)
{
    // Example: value "cfg" with home "/home/u" and fallback ".config" gives "/home/u/.config". An
    // empty value is not absolute either, so it falls back the same way.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

// Creates dir and any missing parent with mode 0700, as the XDG rules ask for folders they name.
void makePrivatePath(const QString &dir)
{
    // The recursion climbs to the first existing ancestor and creates folders on the way back
    // down. Only folders made here get 0700; existing ones keep their mode.
    if (dir.isEmpty() || QFileInfo::exists(dir))
        return;
    makePrivatePath(QFileInfo(dir).path());
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

ProgramFolders ChooseProgramFolders(const FolderFacts &facts)
{
    // A portable copy keeps settings and state together beside the executable, and perUser stays
    // false.
    if (!facts.installed && (facts.exeDirWritable || facts.exeDirHoldsIni))
        return {facts.exeDir, facts.exeDir, false};
    return {baseFolder(facts.xdgConfigHome, facts.home, QStringLiteral(".config")) + QLatin1Char('/') + appFolder,
            baseFolder(facts.xdgStateHome, facts.home, QStringLiteral(".local/state")) + QLatin1Char('/') + appFolder,
            true};
}

void SetProgramFolders(const QString &exeDir)
{
    const QFileInfo folder(exeDir);
    const ProgramFolders folders = ChooseProgramFolders({
        exeDir,
        QFileInfo::exists(exeDir + QStringLiteral("/../share/metainfo/org.rumbla.relay.metainfo.xml")),
        folder.isDir() && folder.isWritable(),
        QFileInfo::exists(exeDir + QLatin1Char('/') + iniName),
        QDir::homePath(),
        qEnvironmentVariable("XDG_CONFIG_HOME"),
        qEnvironmentVariable("XDG_STATE_HOME"),
    });
    makePrivatePath(folders.settingsDir);
    makePrivatePath(folders.stateDir);
    // ExeDir receives the state folder, not exeDir, so whatever reads ExeDir works under stateDir.
    SettingsDir = folders.settingsDir;
    SettingsPerUser = folders.perUser;
    ExeDir = folders.stateDir;
}
