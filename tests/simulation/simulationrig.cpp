#include "simulationrig.h"
#include "common/globals.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

SimulationRig::SimulationRig(const TSettings &settings)
{
    ExeDir = FDir.path();
    SaveSettingsFile(FDir.filePath(QStringLiteral("Rumbla.ini")), settings);
    FProgram = std::make_unique<TRumblaProgram>(false);
    FProgram->TestForm().SetClock([this] { return now; });
}

SimulationRig::~SimulationRig() = default;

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
    auto *page = FProgram->SendMailForm().findChild<QWidget *>(QStringLiteral("LogPage"));
    return page->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(QLatin1Char('\n'));
}

QStringList SimulationRig::testSectionLines() const
{
    QStringList lines;
    TMMFileStringList *list = FProgram->Protocol().TestMMF_List.get();
    for (int i = 0; list && i < list->Count(); ++i)
        lines << list->GetString(i);
    return lines;
}
