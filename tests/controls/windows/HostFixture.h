// The controls' tests on Win32: a main panel with the install button on it, in a
// popup host window. Under Wine without a display this needs the null graphics
// driver.
#pragma once

#include "XiWindows.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace wintest {

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        ASSERT_TRUE(Xi::win::RegisterControlClasses(instance));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.hInstance = instance;
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = L"XiTestHost";
        RegisterClassExW(&wc);
        host = CreateWindowExW(0, L"XiTestHost", L"host", WS_POPUP, 0, 0, 379, 211, nullptr, nullptr, instance,
                               nullptr);
        ASSERT_NE(host, nullptr);
        panel = Xi::win::XiPanel::Create(host, 0, 0, 379, 211, 1);
        ASSERT_NE(panel, nullptr);
        button = Xi::win::XiButton::Create(panel->Handle(), 96, 128, 185, 73, 2);
        ASSERT_NE(button, nullptr);
        button->SetCaption(u"&Install Update");
        button->SetOnClick([this] { ++clicks; });
        ShowWindow(host, SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (host) DestroyWindow(host);
        host = nullptr;
    }

    HWND host = nullptr;
    Xi::win::XiPanel* panel = nullptr;
    Xi::win::XiButton* button = nullptr;
    int clicks = 0;

private:
    static LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

}  // namespace wintest
