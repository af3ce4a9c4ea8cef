/*
 * Gives each settings test a temporary folder as the program's executable folder, with an optional
 * settings file written in the file's code page. open() builds the window the way the program
 * does, and close() writes the settings back. The destructor calls close(), so the file is written
 * even when a test never closes it. iniLines() reads the file back as decoded lines for
 * assertions.
 */
#include "formfixture.h"
#include "common/ansi.h"
#include "common/globals.h"

#include <QFile>

namespace {

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList lines(const QString &text)
{
    // Lines are split on CRLF, and the empty piece after the final terminator is dropped, so
    // "a\r\nb\r\n" gives ["a", "b"].
    QStringList result = text.split(QStringLiteral("\r\n"));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

FormFixture::FormFixture(const QString &iniText)
{
    // This sets the global folder before any file is made, so path() and the window both resolve
    // to the temporary folder.
    ExeDir = FDir.path();
    if (iniText.isEmpty())
        return;
    QFile file(path(QStringLiteral("Rumbla.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(ToAnsi(iniText)) < 0)
        qFatal("cannot write the settings file");
}

FormFixture::~FormFixture()
{
    close();
}

TSendMailForm &FormFixture::open()
{
    // The order matters here. The settings are loaded before the window reads them, and the report
    // path is tied to the window before ReadIni runs.
    FSettingsFile = std::make_unique<TMemIniFile>(path(QStringLiteral("Rumbla.ini")));
    FTranscript = std::make_unique<SmtpTranscript>(path(QStringLiteral("SendMail.log")));
    FForm = std::make_unique<TSendMailForm>(FReports, *FTranscript, FSettingsFile.get());
    FReports.SetSettings(FForm.get());
    TSendMailForm *form = FForm.get();
    // The lambda captures the raw window pointer, which is why close() drops this listener before
    // it destroys the window.
    FLogPage = std::make_unique<LogListener>([form](const QString &line) { form->AppendLog(line); });
    FForm->ReadIni();
    // The scripted prompter is installed only after ReadIni, so the shown list records only
    // prompts raised from then on. The raw pointer is kept before ownership passes to the window.
    auto prompter = std::make_unique<ScriptedPrompter>();
    FPrompter = prompter.get();
    FForm->SetPrompter(std::move(prompter));
    return *FForm;
}

void FormFixture::close()
{
    // Returns at once if the window was never opened or is already closed, so the destructor's
    // call is harmless after an explicit close().
    if (!FForm)
        return;
    FForm->WriteIni();
    // WriteIni only fills the in-memory settings. UpdateFile then writes them to disk, where
    // iniLines() can read them.
    FSettingsFile->UpdateFile();
    FReports.SetSettings(nullptr);
    FLogPage.reset();
    FForm.reset();
    FPrompter = nullptr;
}

QStringList FormFixture::iniLines() const
{
    return lines(FromAnsi(readAll(path(QStringLiteral("Rumbla.ini")))));
}
