// TMsgForm on Win32: the borderless, top-most, never-activated status window
// with the red-to-black panel and the worker's one line of white bold text,
// and the worker's status display that drives it from the main thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "FormBuilder.h"
#include "MainThreadCalls.h"
#include "StatusSink.h"

namespace Formmsg {

class TMsgForm {
public:
    // Centred over `owner`'s window rectangle, inside the work area of its
    // monitor; not yet shown.
    explicit TMsgForm(HWND owner);
    ~TMsgForm();
    TMsgForm(const TMsgForm&) = delete;
    TMsgForm& operator=(const TMsgForm&) = delete;

    HWND Handle() const { return hwnd_; }
    const Forms::BuiltForm& Form() const { return *form_; }
    void SetStatusText(const std::u16string& text);
    // Shows it without taking the focus and paints it at once.
    void Show();
    void Repaint();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    std::unique_ptr<Forms::BuiltForm> form_;
};

}  // namespace Formmsg

namespace Formmain {

class StatusWindowSink final : public qs::StatusSink {
public:
    // Create it on the main thread; its status windows are centred over `mainForm`.
    StatusWindowSink(HWND mainForm, Forms::MainThreadCalls& mainThread,
                     std::function<void(const std::string&)> echo = {});
    ~StatusWindowSink() override;

    void ShowStatusWindow(const std::string& text) override;
    void UpdateStatusWindow(const std::string& text) override;
    void CloseStatusWindow() override;

    Formmsg::TMsgForm* StatusWindow() const { return statusWindow_.get(); }

private:
    HWND mainForm_;
    Forms::MainThreadCalls& mainThread_;
    std::function<void(const std::string&)> echo_;
    std::unique_ptr<Formmsg::TMsgForm> statusWindow_;
};

// UTF-8 to UTF-16 for the window texts.
std::u16string Utf16(const std::string& text);

}  // namespace Formmain
