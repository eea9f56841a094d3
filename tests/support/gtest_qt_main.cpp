// Test main for tests that need a QApplication (widgets, events, timers).
#include "TScriptedPrompter.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No test ever waits for a person: a message box or dialog that a test did not script
    // gets its escape answer (dialogs are rejected). Fixtures install their own on top.
    TScriptedPrompter unattended;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
