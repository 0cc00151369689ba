// The Win32 controls around the main window's install button: the tooltip on the
// button and the panel behind it, and the message boxes of the question about
// the boot loader and its outcome. What they say is decided by MainFormLogic.
#pragma once

#include <windows.h>

#include <string>

namespace Formmain {

// The question about the boot loader and the box with its outcome.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal Yes/No question owned by `owner`; true for Yes.
    virtual bool AskYesNo(HWND owner, const std::string& text) = 0;
    // Takes back an open question of `owner` (as if answered No).
    virtual void Withdraw(HWND owner) = 0;
    // A modal box with an OK button.
    virtual void Tell(HWND owner, const std::string& text, bool warning) = 0;
};

// The system's message boxes, titled with the application's title.
class SystemDialogs final : public Dialogs {
public:
    bool AskYesNo(HWND owner, const std::string& text) override;
    void Withdraw(HWND owner) override;
    void Tell(HWND owner, const std::string& text, bool warning) override;
};

// A standard tooltip control on two windows, showing one text on both; nothing
// while the text is empty. Shown also while another window is active.
class ButtonTip {
public:
    ButtonTip(HWND owner, HWND button, HWND panel);
    ~ButtonTip();
    ButtonTip(const ButtonTip&) = delete;
    ButtonTip& operator=(const ButtonTip&) = delete;

    void SetText(const std::string& text);
    HWND Handle() const { return tip_; }
    // The text the tooltip control holds for `tool` (the button or the panel).
    std::u16string TextOf(HWND tool) const;
    // True while the control shows its tips.
    bool Active() const { return active_; }

private:
    HWND tip_ = nullptr;
    HWND tools_[2] = {};
    std::u16string text_;
    bool active_ = false;
};

}  // namespace Formmain
