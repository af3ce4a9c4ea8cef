#pragma once
#include "common/inifile.h"
#include "common/log.h"
#include "mail/smtptranscript.h"
#include "report/reportpath.h"
#include "savedglobals.h"
#include "scriptedprompter.h"
#include "settings/sendmailform.h"

#include <QAbstractButton>
#include <QAction>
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

    template <typename T>
    T *find(const char *name) const
    {
        T *widget = FForm->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    // Types text into a focused widget: ASCII as key strokes, other text committed as an
    // input method commits it.
    static void typeInto(QWidget *widget, const QString &text);
    // Clicks a button; a check box or radio button on its indicator.
    static void clickButton(QAbstractButton *button);
    // Clicks a toolbar action's button.
    void clickAction(const char *name) const;
    // Chooses an item of a drop-down list as the user does.
    void choose(const char *comboName, int index) const;

    QStringList iniLines() const;    // the settings file, decoded, one entry a line
    QStringList errorLines() const;  // lines of the error log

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
