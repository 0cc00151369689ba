// The window tests run on the offscreen platform, where showing, activation and
// QTest's pointer events are deterministic.
#include <QApplication>

#include <gtest/gtest.h>

#include "TColor.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Xi::InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
