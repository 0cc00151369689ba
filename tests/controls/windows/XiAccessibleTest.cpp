// What screen readers learn of the gradient controls on Windows, read in
// process through AccessibleObjectFromWindow (WM_GETOBJECT, LresultFromObject)
// as a screen reader would read it: the button's role, name, shortcut, states
// and default action, the panel's labels as static text, and the events that
// tell of changes.
#include "XiAccessible.h"
#include "HostFixture.h"
#include "MsaaReader.h"
#include "XiWindows.h"

#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

using wintest::Child;
using wintest::Reader;

// Drains every message queued for this thread without blocking, so posted work such as a queued
// press, and win events delivered out of context, runs before a test checks its results.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The accessibility events of this process, as a screen reader's hook sees them.
std::vector<std::tuple<DWORD, HWND, LONG, LONG>> g_events;
// Keeps the event, window, object id and child id of each event, and drops the thread and time.
// The list is global because the hook callback has no context of its own.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    g_events.emplace_back(event, hwnd, object, child);
}

// COM is started on this thread before the fixture makes its windows, and stopped only after they
// are destroyed, so the accessible objects are made and released inside the apartment.
class XiAccessible : public wintest::HostFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        HostFixture::SetUp();
    }
    void TearDown() override {
        HostFixture::TearDown();
        CoUninitialize();
    }
};

}  // namespace

TEST_F(XiAccessible, TheButtonIsAPushButtonNamedByItsCaptionWithItsShortcut) {
    struct Case {
        const char16_t* caption;
        const char16_t* name;
        const char16_t* shortcut;
    };
    // A single "&" marks the next letter as the shortcut and is dropped from the name. "&&" is a
    // literal ampersand and marks nothing, so "Save && &quit" reads "Save & quit" with Alt+Q
    // (upper case), and "Fish && Chips" has no shortcut.
    const Case cases[] = {
        {u"&Install Update", u"Install Update", u"Alt+I"},
        {u"Save && &quit", u"Save & quit", u"Alt+Q"},
        {u"No accelerator", u"No accelerator", u""},
        {u"Fish && Chips", u"Fish & Chips", u""},
    };
    for (const Case& c : cases) {
        button->SetCaption(c.caption);
        // A fresh reader for each caption, taken after SetCaption, so the name and shortcut are
        // read from the new caption.
        Reader reader(button->Handle());
        ASSERT_NE(reader.object, nullptr);
        EXPECT_EQ(reader.Role(), ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(reader.Name(), c.name);
        EXPECT_EQ(reader.Shortcut(), c.shortcut);
    }
}

TEST_F(XiAccessible, TheButtonsStatesFollowItsLooks) {
    Reader reader(button->Handle());
    ASSERT_NE(reader.object, nullptr);
    // Only these five bits are compared, so other states the object may also report do not affect
    // the checks.
    const long watched = STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED |
                         STATE_SYSTEM_PRESSED | STATE_SYSTEM_DEFAULT;
    EXPECT_EQ(reader.State() & watched, STATE_SYSTEM_FOCUSABLE);
    // The host was shown without activation, so WM_SETFOCUS is also sent directly; this way the
    // button sees focus whether or not SetFocus reached it.
    SetFocus(button->Handle());
    SendMessageW(button->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_EQ(reader.State() & watched, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
    // Space down presses the button without clicking it, which shows up here as PRESSED.
    SendMessageW(button->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(reader.State() & watched, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_PRESSED);
    // Losing focus ends the press, so the next check sees neither FOCUSED nor PRESSED.
    SendMessageW(button->Handle(), WM_KILLFOCUS, 0, 0);
    button->SetDefault(true);
    EXPECT_EQ(reader.State() & watched, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT);
    button->SetDefault(false);
    // Default is cleared first, so the disabled button shows UNAVAILABLE alone, having also lost
    // FOCUSABLE.
    EnableWindow(button->Handle(), FALSE);
    EXPECT_EQ(reader.State() & watched, STATE_SYSTEM_UNAVAILABLE);
}

TEST_F(XiAccessible, PressIsTheDefaultActionAndClicksOnceTheCallHasReturned) {
    Reader reader(button->Handle());
    ASSERT_NE(reader.object, nullptr);
    EXPECT_EQ(reader.DefaultAction(), u"Press");
    EXPECT_EQ(reader.object->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
    // The action returned S_OK, but the press is queued rather than run inside the screen reader's
    // call, so clicks changes only after Pump.
    EXPECT_EQ(clicks, 0) << "not inside the screen reader's call";
    Pump();
    EXPECT_EQ(clicks, 1);

    // A disabled button offers no action, and a press queued before it was
    // disabled does nothing.
    EXPECT_EQ(reader.object->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
    // The second press is already queued; disabling before it is dispatched makes it do nothing.
    EnableWindow(button->Handle(), FALSE);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(reader.DefaultAction(), u"");
    // Once disabled, the call itself fails and queues nothing, which the later Pump confirms.
    EXPECT_NE(reader.object->accDoDefaultAction(Child(CHILDID_SELF)), S_OK);
    Pump();
    EXPECT_EQ(clicks, 1);
}

TEST_F(XiAccessible, ThePanelIsAPaneWhoseChildrenAreItsLabelsAndThenItsWindows) {
    panel->AddLabel({RECT{8, 4, 300, 20}, u"Quick Shifter Update Installer", nullptr, 0xFFFFFFFFu, true});
    // AddLabel returns the label's index, which SetLabelText takes. Accessible children count from
    // 1: the labels come first in the order they were added, then the child windows.
    const int status = panel->AddLabel({RECT{8, 40, 305, 60}, u"", nullptr, 0xFFFFFFFFu, true});
    Reader reader(panel->Handle());
    ASSERT_NE(reader.object, nullptr);
    EXPECT_EQ(reader.Role(), ROLE_SYSTEM_PANE);
    EXPECT_EQ(reader.ChildCount(), 3) << "two labels and the button";
    EXPECT_EQ(reader.Role(1), ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(reader.Name(1), u"Quick Shifter Update Installer");
    EXPECT_EQ(reader.Role(2), ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(reader.Name(2), u"");
    panel->SetLabelText(status, u"Found Boot Device");
    EXPECT_EQ(reader.Name(2), u"Found Boot Device");

    // The third child is the button's window.
    IDispatch* third = nullptr;
    // For a windowed child, get_accChild gives that window's own accessible object, which
    // WindowFromAccessibleObject maps back to its HWND.
    ASSERT_EQ(reader.object->get_accChild(Child(3), &third), S_OK);
    ASSERT_NE(third, nullptr);
    IAccessible* window = nullptr;
    ASSERT_EQ(third->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&window)), S_OK);
    third->Release();
    HWND of = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(window, &of), S_OK);
    EXPECT_EQ(of, button->Handle());
    window->Release();

    // A label's place on the screen is its box.
    long x = 0, y = 0, w = 0, h = 0;
    // accLocation answers in screen coordinates, so the panel's client origin is subtracted. The
    // box {8,40,305,60} becomes x 8, y 40, width 305-8=297, height 60-40=20.
    ASSERT_EQ(reader.object->accLocation(&x, &y, &w, &h, Child(2)), S_OK);
    POINT origin{0, 0};
    ClientToScreen(panel->Handle(), &origin);
    EXPECT_EQ((std::array{x - origin.x, y - origin.y, w, h}), (std::array<long, 4>{8, 40, 297, 20}));
}

TEST_F(XiAccessible, ChangesOfStateAndNameAreAnnounced) {
    const int label = panel->AddLabel({RECT{8, 40, 305, 60}, u"", nullptr, 0xFFFFFFFFu, true});
    // The hook covers the event range from state change to name change, for this process only.
    // Being out of context, its callbacks arrive through this thread's queue, which is why Pump
    // runs before unhooking.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, OnEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // g_events outlives each test, so it is emptied before this test's own changes.
    g_events.clear();
    EnableWindow(button->Handle(), FALSE);
    button->SetCaption(u"&Retry");
    panel->SetLabelText(label, u"Installing Update...");
    panel->SetLabelText(label, u"Installing Update...");  // unchanged: no event
    Pump();
    UnhookWinEvent(hook);
    // Disabling raises the button's state change and the caption its name change. The label's text
    // raises a name change on the panel whose child id is label + 1, because children count from
    // 1.
    const decltype(g_events) expected = {
        {EVENT_OBJECT_STATECHANGE, button->Handle(), OBJID_CLIENT, CHILDID_SELF},
        {EVENT_OBJECT_NAMECHANGE, button->Handle(), OBJID_CLIENT, CHILDID_SELF},
        {EVENT_OBJECT_NAMECHANGE, panel->Handle(), OBJID_CLIENT, label + 1},
    };
    // Only the controls' own events count (the system adds some of its windows').
    decltype(g_events) seen;
    for (const auto& e : g_events)
        if ((std::get<1>(e) == button->Handle() || std::get<1>(e) == panel->Handle()) && std::get<2>(e) == OBJID_CLIENT)
            seen.push_back(e);
    EXPECT_EQ(seen, expected);
}
