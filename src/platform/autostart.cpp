/*
 * Manages start at login through a desktop entry in the XDG autostart folder. configHome and
 * AutoStartEntryPath locate the file, and AutoStartEnabled reports whether it exists.
 * AutoStartEntryText fills the entry's Exec key with the executable escaped by
 * DesktopExecArgument, and SetAutoStart writes or deletes the file. SwitchAutoStart runs
 * SetAutoStart for the running binary inside Guarded, then reads the file's existence back, so its
 * result reflects the disk rather than the request.
 */
#include "autostart.h"
#include "common/failure.h"
#include "common/filewrite.h"
#include "common/guarded.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString EntryName = QStringLiteral("org.rumbla.relay.desktop");

QString configHome()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable yields an empty string, which is not absolute, so it also falls back to
    // ~/.config.
    if (QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString AutoStartEntryPath()
{
    // For example, with XDG_CONFIG_HOME unset and a home of /home/u, this gives
    // /home/u/.config/autostart/ followed by EntryName.
    return configHome() + QStringLiteral("/autostart/") + EntryName;
}

bool AutoStartEnabled()
{
    // Only existence is checked, so an entry whose contents differ still counts as on.
    return QFileInfo::exists(AutoStartEntryPath());
}

QString DesktopExecArgument(const QString &executable)
{
    // Field codes start with "%"; a literal one is doubled.
    QString argument = QString(executable).replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Any one of these characters makes the whole argument go inside double quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(argument.cbegin(), argument.cend(),
                                   [](QChar c) { return reserved.contains(c); });
    if (quote) {
        QString quoted;
        for (const QChar c : argument) {
            // Inside double quotes only these four characters take a backslash. For example, /a b$
            // becomes "/a b\$", and the string escapes below turn that into "/a b\\$" in the file.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        // Quoting must come before the string escapes; the other order would not double the
        // backslashes added here.
        argument = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The key's value is a string: its own escapes come on top.
    return argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

QString AutoStartEntryText(const QString &executable)
{
    // The escaped executable replaces %1 in the Exec line, followed by --autostart.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Rumbla\n"
                          "Comment=Relays earthquake early warnings by e-mail\n"
                          "Comment[ja]=緊急地震速報をメールで中継します\n"
                          "Exec=%1 --autostart\n"
                          "Icon=org.rumbla.relay\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(DesktopExecArgument(executable));
}

void SetAutoStart(bool enabled, const QString &executable)
{
    const QString path = AutoStartEntryPath();
    // Removing an entry that does not exist is not an error, so switching off twice succeeds.
    if (!enabled) {
        QFile entry(path);
        if (entry.exists() && !entry.remove())
            throw Failure(QStringLiteral("Cannot remove file \"%1\". %2").arg(path, entry.errorString()));
        return;
    }
    // mkpath also creates the missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw Failure(QStringLiteral("Cannot create folder \"%1\".").arg(QFileInfo(path).path()));
    // The entry is written as UTF-8, readable by everyone and writable by the owner only.
    ReplaceFile(path, AutoStartEntryText(executable).toUtf8(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool SwitchAutoStart(bool enabled, const QString &where)
{
    Guarded(where, [enabled] { SetAutoStart(enabled, QCoreApplication::applicationFilePath()); });
    // Reading the state back lets the caller show what is really on disk, even after SetAutoStart
    // threw.
    return AutoStartEnabled();
}
