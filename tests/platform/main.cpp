/*
 * Runs the four platform test classes, each built by its factory function, under one
 * QCoreApplication, and returns the combined result.
 */
#include "testrunner.h"

#include <QCoreApplication>

std::unique_ptr<QObject> NewTestSharedSection();
std::unique_ptr<QObject> NewTestRuntimeDir();
std::unique_ptr<QObject> NewTestInstanceGuard();
std::unique_ptr<QObject> NewTestCompanionLink();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunTestClasses(argc, argv,
                          {NewTestSharedSection, NewTestRuntimeDir, NewTestInstanceGuard, NewTestCompanionLink});
}
