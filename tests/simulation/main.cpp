/*
 * Runs the three simulation test classes, each built by its factory, under one QApplication, which
 * widgets need.
 */
#include "testrunner.h"

#include <QApplication>

std::unique_ptr<QObject> NewSimulationTest();
std::unique_ptr<QObject> NewSimulationWindowTest();
std::unique_ptr<QObject> NewSimulationDeliveryTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return RunTestClasses(argc, argv, {NewSimulationTest, NewSimulationWindowTest, NewSimulationDeliveryTest});
}
