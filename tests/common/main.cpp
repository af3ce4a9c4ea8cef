/*
 * Hands five test-object factories and the command-line arguments to RunTestClasses, under one
 * QCoreApplication.
 */
#include "testrunner.h"

#include <QCoreApplication>

std::unique_ptr<QObject> NewTestEqInfo();
std::unique_ptr<QObject> NewTestAreaCode();
std::unique_ptr<QObject> NewTestScramble();
std::unique_ptr<QObject> NewTestIniFile();
std::unique_ptr<QObject> NewTestLog();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunTestClasses(argc, argv,
                          {NewTestEqInfo, NewTestAreaCode, NewTestScramble, NewTestIniFile, NewTestLog});
}
