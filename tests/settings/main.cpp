/*
 * Runs the four settings test classes under one QApplication, which the widget-based tests need.
 */
#include "testrunner.h"

#include <QApplication>

std::unique_ptr<QObject> NewSettingsFileTest();
std::unique_ptr<QObject> NewAccountEditorTest();
std::unique_ptr<QObject> NewSettingsPagesTest();
std::unique_ptr<QObject> NewReportIntakeTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return RunTestClasses(argc, argv,
                          {NewSettingsFileTest, NewAccountEditorTest, NewSettingsPagesTest, NewReportIntakeTest});
}
