/*
 * Starts the program in a temporary folder from the given settings and gives tests ways into its
 * windows. They can click buttons, fire the simulation timer, read the memos and the test section
 * file, and count the report lines read.
 */
#include "simulationrig.h"
#include "common/globals.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

SimulationRig::SimulationRig(const TSettings &settings)
{
    ExeDir = FDir.path();
    SaveSettingsFile(FDir.filePath(QStringLiteral("Rumbla.ini")), settings);
    FProgram = std::make_unique<TRumblaProgram>(false);
    // The clock returns the member now, so a test moves time by assigning to now.
    FProgram->TestForm().SetClock([this] { return now; });
}

SimulationRig::~SimulationRig() = default;

void SimulationRig::click(const char *name) const
{
    Gui::click(find<QAbstractButton>(name));
}

bool SimulationRig::tick() const
{
    // Invoking timeout runs the timer's slots at once without waiting. An inactive timer is left
    // alone and gives false.
    auto *timer = find<QTimer>("Timer1");
    if (!timer->isActive())
        return false;
    return QMetaObject::invokeMethod(timer, "timeout");
}

QStringList SimulationRig::memoLines() const
{
    // Memo lines skip empty lines, while the log page below keeps them.
    return find<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList SimulationRig::logPageLines() const
{
    const auto *page = Gui::find<QWidget>(FProgram->SendMailForm(), "LogPage");
    return Gui::find<QPlainTextEdit>(*page, "Memo1")->toPlainText().split(QLatin1Char('\n'));
}

QStringList SimulationRig::testSectionLines() const
{
    // The file is read directly, so the lines are those in the file. A missing file, or one
    // shorter than the header, gives no lines.
    QFile file(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + QLatin1String(TestSectionName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < TMMF_FAT::Bytes)
        return {};
    const TMMF_FAT fat = TMMF_FAT::fromBytes(bytes.constData());
    QStringList lines;
    for (int i = 0; i < fat.Count; ++i) {
        const QByteArray units = bytes.mid(fat.StartAdr[i], fat.Size[i]);
        // Size is in bytes, so the text is units.size() / 2 UTF-16 units.
        lines << QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
    }
    return lines;
}

int SimulationRig::linesRead() const
{
    int lines = 0;
    for (const TInfoRec &report : FProgram->Reports().InfoList)
        lines += int(report.HoList.size());
    return lines;
}
