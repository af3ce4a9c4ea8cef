#pragma once
#include "guidriver.h"
#include "savedglobals.h"

#include "app/rumblaprogram.h"
#include "settings/sendmailform.h"
#include "settingsfile/settingsfile.h"
#include "simulation/rumblatestform.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

// The program in a folder of its own, started from the given settings; the simulation
// window runs on a clock the test moves.
class SimulationRig
{
public:
    explicit SimulationRig(const TSettings &settings);
    ~SimulationRig();

    TRumblaTestForm &testForm() { return FProgram->TestForm(); }
    TSendMailForm &settingsForm() { return FProgram->SendMailForm(); }
    TRumblaProgram &program() { return *FProgram; }

    // The simulation window's child with this object name.
    template <typename T>
    T *find(const char *name) const
    {
        return Gui::find<T>(FProgram->TestForm(), name);
    }

    // Clicks the simulation window's button with this object name.
    void click(const char *name) const;
    // Fires one tick of the simulation timer; false when the timer is off.
    bool tick() const;
    // Lines of the simulation window's memo.
    QStringList memoLines() const;
    // Lines of the settings window's log page.
    QStringList logPageLines() const;
    // Lines of the test section, in index order, as the companion would see them.
    QStringList testSectionLines() const;
    // Report lines the report path has taken so far.
    int linesRead() const;

    QDateTime now = QDateTime(QDate(2024, 5, 20), QTime(9, 30, 0));

private:
    SavedGlobals FSaved;  // the program's files go to a folder of the test
    QTemporaryDir FDir;
    std::unique_ptr<TRumblaProgram> FProgram;
};
