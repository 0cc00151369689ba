// The window tests run on the offscreen platform, where showing, activation and
// QTest's pointer events are deterministic.
#include <QApplication>

#include <gtest/gtest.h>

#include "TColor.h"

// Qt is not built for ThreadSanitizer: Qt Gui converts and scales images on a
// thread pool of its own, and the hand-offs between those threads happen inside
// Qt where the sanitizer cannot see them. These cover memory that Qt itself
// allocates and frees; accesses from this project's code stay checked. (Read by
// ThreadSanitizer at start; an unused function in other builds.)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Core.so.6\n";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Xi::InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
