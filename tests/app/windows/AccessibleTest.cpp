// What a screen reader reads of the Win32 windows on the simulated controller,
// in process through AccessibleObjectFromWindow (Wine does not marshal
// IAccessible between processes): the install button, the main window's labels,
// the status window and its text; and "Press" starts an install.
#include "Backup.h"
#include "Clock.h"
#include "Controller.h"
#include "MainThreadCalls.h"
#include "MainFormRig.h"
#include "MainWindow.h"
#include "MessageBoxSink.h"
#include "Scenarios.h"
#include "SimBus.h"
#include "WindowRig.h"
#include "XiWindows.h"
#include "MsaaReader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using wintest::Child;
using wintest::PumpUntil;
using wintest::Reader;

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

}  // namespace

TEST(Win32Accessible, AScreenReaderReadsTheWindowsAndPressStartsAnInstall) {
    Com com;
    wintest::MainFormRig rig("both");
    auto& controller = rig.controller;
    auto& boxes = rig.boxes;
    auto& form = rig.form;
    auto& texts = rig.texts;
    form->Show(SW_SHOWNOACTIVATE);

    Reader button(form->ButtonInstall()->Handle());
    ASSERT_TRUE(button);
    EXPECT_EQ(button.Role(), ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(button.Name(), u"Install Update");
    EXPECT_EQ(button.State() & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_FOCUSABLE), STATE_SYSTEM_FOCUSABLE);
    EXPECT_EQ(button.DefaultAction(), u"Press");

    // The labels painted on the main panel, in the layout's order, then the button.
    Reader panel(form->Form().Panel("PanelMain")->Handle());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel.Role(), ROLE_SYSTEM_PANE);
    const std::u16string labels[] = {u"Quick Shifter Update Installer", u"Version 2.1",
                                     u"Warning: Do not disconnect device during the update process,",
                                     u"the device can be damaged.", u"Do NOT Use On Harley Davidson Models!"};
    ASSERT_EQ(panel.ChildCount(), 6);
    for (long i = 0; i < 5; ++i) {
        EXPECT_EQ(panel.Role(i + 1), ROLE_SYSTEM_STATICTEXT);
        EXPECT_EQ(panel.Name(i + 1), labels[i]);
    }

    // "Press" starts the install; while the worker waits for the window's thread
    // the status window shows its first text.
    ASSERT_EQ(button->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !texts.empty(); }));
    const HWND statusWindow = FindWindowW(L"TMsgForm", nullptr);
    ASSERT_NE(statusWindow, nullptr);
    {
        Reader status(statusWindow);
        ASSERT_TRUE(status);
        EXPECT_EQ(status.Name(), u"Update status");
        ASSERT_EQ(status.ChildCount(), 1);
        EXPECT_EQ(status.Role(1), ROLE_SYSTEM_STATICTEXT);
        EXPECT_EQ(status.Name(1), Utf16(texts.back()));
        // The name follows the status.
        const std::size_t seen = texts.size();
        ASSERT_TRUE(PumpUntil([&] { return texts.size() > seen; }));
        EXPECT_NE(texts.back(), texts[seen - 1]);
        EXPECT_EQ(status.Name(1), Utf16(texts.back()));
    }
    ASSERT_TRUE(PumpUntil([&] { return !texts.empty() && texts.back() == "(status window closed)"; }));
    EXPECT_EQ(texts[texts.size() - 2], "Update Successful");
    EXPECT_EQ(controller->PagesWritten(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
    form.reset();
}
