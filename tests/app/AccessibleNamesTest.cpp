// What a screen reader hears of both windows: every label by name, the status
// window by its purpose and its label by the status it shows.
#include <gtest/gtest.h>

#include <QAccessible>

#include "AppRig.h"
#include "Formmsg.h"
#include "Updatethread.h"

namespace {

QString NameOf(QObject* object) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

TEST(AccessibleNames, MainWindowLabelsButtonAndWindow) {
    apptest::AppRig rig("both");
    Formmain::TMainForm& form = rig.form();
    EXPECT_EQ(NameOf(&form), "Torvix - Quick Shifter Update");
    EXPECT_EQ(NameOf(form.Label1), "Quick Shifter Update Installer");
    EXPECT_EQ(NameOf(form.Label2), "Version 2.1");
    EXPECT_EQ(NameOf(form.Label3), "Warning: Do not disconnect device during the update process,");
    EXPECT_EQ(NameOf(form.Label4), "the device can be damaged.");
    EXPECT_EQ(NameOf(form.Label5), "Do NOT Use On Harley Davidson Models!");
    EXPECT_EQ(NameOf(form.ButtonInstall), "Install Update");
    // The button must be announced with the Button role, not only by its text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.ButtonInstall)->role(), QAccessible::Button);
}

TEST(AccessibleNames, StatusWindowNamesItsPurposeAndFollowsTheText) {
    Formmsg::TMsgForm status(nullptr);
    EXPECT_EQ(NameOf(&status), "Update status");
    // A status window with no text set yet gives its label an empty name.
    EXPECT_EQ(NameOf(status.LabelText), "");
    // Each text set through SetStatusText must become the label's name, so the name follows the
    // shown status.
    for (const char* text : {Updatethread::TextInstalling, Updatethread::TextSuccessful}) {
        status.SetStatusText(QString::fromLatin1(text));
        EXPECT_EQ(NameOf(status.LabelText), QString::fromLatin1(text));
    }
}

}  // namespace
