/*
 * Starts a console Qt application and runs the three listed test classes through RunTestClasses,
 * returning its result.
 */
#include "testrunner.h"

#include <QCoreApplication>

std::unique_ptr<QObject> NewTestMailText();
std::unique_ptr<QObject> NewTestSendMail();
std::unique_ptr<QObject> NewTestPostfix();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunTestClasses(argc, argv, {NewTestMailText, NewTestSendMail, NewTestPostfix});
}
