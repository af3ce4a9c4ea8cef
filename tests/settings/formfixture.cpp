#include "formfixture.h"
#include "common/ansi.h"
#include "common/globals.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolBar>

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
    QStringList result = text.split(QStringLiteral("\r\n"));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

FormFixture::FormFixture(const QString &iniText)
{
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
    FSettingsFile = std::make_unique<TMemIniFile>(path(QStringLiteral("Rumbla.ini")));
    FTranscript = std::make_unique<SmtpTranscript>(path(QStringLiteral("SendMail.log")));
    FForm = std::make_unique<TSendMailForm>(FReports, *FTranscript, FSettingsFile.get());
    FReports.SetSettings(FForm.get());
    TSendMailForm *form = FForm.get();
    FLogPage = std::make_unique<LogListener>([form](const QString &line) { form->AppendLog(line); });
    FForm->ReadIni();
    auto prompter = std::make_unique<ScriptedPrompter>();
    FPrompter = prompter.get();
    FForm->SetPrompter(std::move(prompter));
    return *FForm;
}

void FormFixture::close()
{
    if (!FForm)
        return;
    FForm->WriteIni();
    FSettingsFile->UpdateFile();
    FReports.SetSettings(nullptr);
    FLogPage.reset();
    FForm.reset();
    FPrompter = nullptr;
}

void FormFixture::typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QCoreApplication::sendEvent(widget, &commit);
        }
    }
}

void FormFixture::clickButton(QAbstractButton *button)
{
    const bool indicator = button->inherits("QCheckBox") || button->inherits("QRadioButton");
    const QPoint at = indicator ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

void FormFixture::clickAction(const char *name) const
{
    QAction *action = find<QAction>(name);
    QWidget *button = find<QToolBar>("ToolBar1")->widgetForAction(action);
    QTest::mouseClick(button, Qt::LeftButton);
}

void FormFixture::choose(const char *comboName, int index) const
{
    auto *combo = find<QComboBox>(comboName);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        qFatal("the drop-down list of %s did not open", comboName);
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
}

QStringList FormFixture::iniLines() const
{
    return lines(FromAnsi(readAll(path(QStringLiteral("Rumbla.ini")))));
}

QStringList FormFixture::errorLines() const
{
    return lines(QString::fromUtf8(readAll(path(QStringLiteral("RumblaError.log")))));
}
