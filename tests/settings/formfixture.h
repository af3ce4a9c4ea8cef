#pragma once
#include "common/inifile.h"
#include "common/log.h"
#include "mail/smtptranscript.h"
#include "report/reportpath.h"
#include "guidriver.h"
#include "savedglobals.h"
#include "scriptedprompter.h"
#include "settings/sendmailform.h"

#include <QTemporaryDir>
#include <memory>

// A settings window with its own executable folder, settings file, report path and mail
// queue (no sender: the queue keeps what is queued), and scripted prompts.
class FormFixture
{
public:
    // iniText is stored in the settings file's code page first; empty means no file.
    explicit FormFixture(const QString &iniText = QString());
    ~FormFixture();

    // Creates the window as the program does: settings in memory, then the window.
    TSendMailForm &open();
    // Writes the settings file and destroys the window, as at program end.
    void close();

    TSendMailForm &form() { return *FForm; }
    TReportPath &reports() { return FReports; }
    TMailQueue &queue() { return FQueue; }
    ScriptedPrompter &prompter() { return *FPrompter; }
    QString path(const QString &name) const { return FDir.filePath(name); }

    // The window's child with this object name.
    template <typename T>
    T *find(const char *name) const
    {
        return Gui::find<T>(*FForm, name);
    }

    QStringList iniLines() const;  // the settings file, decoded, one entry a line

private:
    SavedGlobals FSaved;  // ExeDir goes back when the fixture goes
    QTemporaryDir FDir;
    TMailQueue FQueue;
    TReportPath FReports{FQueue};
    std::unique_ptr<SmtpTranscript> FTranscript;
    std::unique_ptr<TMemIniFile> FSettingsFile;
    std::unique_ptr<TSendMailForm> FForm;
    std::unique_ptr<LogListener> FLogPage;
    ScriptedPrompter *FPrompter = nullptr;
};
