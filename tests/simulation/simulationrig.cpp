#include "simulationrig.h"
#include "common/globals.h"
#include "common/inifile.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

SimulationRig::SimulationRig(const TSettings &settings)
{
    ExeDir = FDir.path();
    FMainForm = std::make_unique<TRumblaMainForm>(false);
    WriteSettings(*IniFile, settings);
    FSettingsForm = std::make_unique<TSendMailForm>();
    FMainForm->SetSendMailForm(FSettingsForm.get());
    TCompanionProtocol &p = FMainForm->Protocol();
    TSendMailForm *s = FSettingsForm.get();
    FTestForm = std::make_unique<TRumblaTestForm>(TTestChannel{
        [&p] { p.CreateTestMMT(); },
        [&p](const QString &text) { p.TestPushToMMF(text); },
        [&p] { p.TestSend(); },
        [s] { s->ComposeState.AlreadySent = false; },
    });
    FTestForm->SetClock([this] { return now; });
}

SimulationRig::~SimulationRig()
{
    FTestForm.reset();
    FSettingsForm.reset();
    FMainForm.reset();
}

void SimulationRig::click(const char *name) const
{
    QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton);
}

bool SimulationRig::tick() const
{
    auto *timer = find<QTimer>("Timer1");
    if (!timer->isActive())
        return false;
    return QMetaObject::invokeMethod(timer, "timeout");
}

QStringList SimulationRig::memoLines() const
{
    return find<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList SimulationRig::logPageLines() const
{
    auto *page = FSettingsForm->findChild<QWidget *>(QStringLiteral("LogPage"));
    return page->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(QLatin1Char('\n'));
}

QStringList SimulationRig::testSectionLines() const
{
    QStringList lines;
    TMMFileStringList *list = FMainForm->Protocol().TestMMF_List.get();
    for (int i = 0; list && i < list->Count(); ++i)
        lines << list->GetString(i);
    return lines;
}
