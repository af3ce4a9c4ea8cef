/*
 * Runs the shared-memory string list tests and the companion tool tests under one Qt core
 * application.
 */
#include "testrunner.h"

#include <QCoreApplication>

std::unique_ptr<QObject> NewTestMMFileStringList();
std::unique_ptr<QObject> NewTestCompanionTool();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunTestClasses(argc, argv, {NewTestMMFileStringList, NewTestCompanionTool});
}
