/*
 * Runs the report tests in one process: a temporary ExeDir takes the error logs, area codes are
 * loaded before any test, then each factory's test object is run.
 */
#include "testrunner.h"

#include "common/areacode.h"
#include "common/globals.h"

#include <QCoreApplication>
#include <QTemporaryDir>

std::unique_ptr<QObject> NewSendConditionTest();
std::unique_ptr<QObject> NewCompositionTest();
std::unique_ptr<QObject> NewIntakeTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir exeDir;  // error logs land here, not beside the test binary
    ExeDir = exeDir.path();
    LoadAreaCode(AreaCodeList);
    return RunTestClasses(argc, argv, {NewSendConditionTest, NewCompositionTest, NewIntakeTest});
}
