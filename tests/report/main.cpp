#include "common/areacode.h"
#include "common/globals.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int RunSendConditionTest(int argc, char **argv);
int RunCompositionTest(int argc, char **argv);
int RunIntakeTest(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir exeDir;  // error logs land here, not beside the test binary
    ExeDir = exeDir.path();
    LoadAreaCode(AreaCodeList);

    int status = 0;
    status |= RunSendConditionTest(argc, argv);
    status |= RunCompositionTest(argc, argv);
    status |= RunIntakeTest(argc, argv);
    return status;
}
