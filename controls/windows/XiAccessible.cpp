/*
 * Answers WM_GETOBJECT for buttons and label panels with MSAA IAccessible objects. Each object
 * wraps the system's standard client object and forwards every question to it by default.
 * ButtonAccessible and PanelAccessible override the questions their controls answer better, and
 * look up the live control on each call, so a control that is gone reports RPC_E_DISCONNECTED.
 * PanelAccessible puts a panel's painted labels ahead of the standard children as child ids 1..n
 * and shifts the standard ids by the label count in both directions. Each object starts with one
 * reference, is handed over through LresultFromObject, and deletes itself on its last Release.
 */
#include "XiAccessible.h"

#include "ButtonDraw.h"
#include "Dpi.h"
#include "XiWindows.h"

#include <oleacc.h>

#include <atomic>
#include <functional>
#include <vector>

namespace Xi::win {

namespace {


// Empty text gives S_FALSE with a null BSTR; otherwise the caller owns the new BSTR.
HRESULT ReturnText(const std::u16string& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The VARIANT is cleared before it is set to a VT_I4.
HRESULT ReturnLong(long value, VARIANT* out) {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
    return S_OK;
}

// Only a VT_I4 holding CHILDID_SELF counts as the object itself; any other type does not.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// An IAccessible for a window's client area that passes every question to the
// system's standard client object; the controls answer the ones they know better.
class ClientAccessible : public IAccessible {
public:
    // On failure m_std stays null and Valid() reports it; Answer then hands out nothing, so the
    // forwarders below only run with a standard object.
    explicit ClientAccessible(HWND window) : m_hwnd(window) {
        CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&m_std));
    }
    virtual ~ClientAccessible() {
        if (m_std) m_std->Release();
    }
    ClientAccessible(const ClientAccessible&) = delete;
    ClientAccessible& operator=(const ClientAccessible&) = delete;

    bool Valid() const { return m_std != nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer serves
        // all three interfaces.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic because clients may add and release references from other threads; it
    // starts at 1 for the creator.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        // The destructor is virtual, so deleting through this base also destroys the derived
        // parts.
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: not offered (clients call IAccessible directly).
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Reports zero type infos, so clients do not try the other IDispatch calls.
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: the standard answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override { return m_std->get_accParent(out); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override { return m_std->get_accChildCount(out); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return m_std->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override { return m_std->get_accName(child, out); }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return m_std->get_accValue(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return m_std->get_accDescription(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        return m_std->get_accRole(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        return m_std->get_accState(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return m_std->get_accHelp(child, out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return m_std->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return m_std->get_accKeyboardShortcut(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override { return m_std->get_accFocus(out); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override { return m_std->get_accSelection(out); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return m_std->get_accDefaultAction(child, out);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return m_std->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
        return m_std->accLocation(x, y, w, h, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
        return m_std->accNavigate(dir, start, out);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override { return m_std->accHitTest(x, y, out); }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return m_std->accDoDefaultAction(child); }
    // Names and values cannot be set from outside.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

protected:
    HWND m_hwnd;
    IAccessible* m_std = nullptr;

private:
    std::atomic<ULONG> m_refs{1};
};

// Hands `object` (one reference, given up here) to the caller of WM_GETOBJECT.
LRESULT Answer(ClientAccessible* object, WPARAM wParam) {
    LRESULT result = 0;
    // On success LresultFromObject holds its own reference, so the Release below drops only the
    // creator's; when the object is invalid or the call fails, that Release deletes it.
    if (object->Valid()) result = LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release();
    return result;
}

// OBJID_CLIENT is negative, so the low 32 bits of lParam are compared as a signed LONG.
bool AsksForClient(LPARAM lParam) { return static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT; }

class ButtonAccessible final : public ClientAccessible {
public:
    using ClientAccessible::ClientAccessible;

    // Looked up on every call, so it is null once the button's window no longer maps to a button.
    XiButton* Button() const { return XiButton::From(m_hwnd); }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        XiButton* b = Button();
        if (!b) return RPC_E_DISCONNECTED;
        return ReturnText(button::DisplayText(b->Caption()), out);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        return ReturnLong(ROLE_SYSTEM_PUSHBUTTON, out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        XiButton* b = Button();
        if (!b) return RPC_E_DISCONNECTED;
        // For example, an enabled, focused, pressed button reports FOCUSABLE | FOCUSED | PRESSED;
        // a disabled one gets UNAVAILABLE instead of FOCUSABLE.
        long state = 0;
        if (!IsWindowVisible(m_hwnd)) state |= STATE_SYSTEM_INVISIBLE;
        if (!b->Enabled()) state |= STATE_SYSTEM_UNAVAILABLE;
        else state |= STATE_SYSTEM_FOCUSABLE;
        if (b->Focused()) state |= STATE_SYSTEM_FOCUSED;
        // State() is a single value, so PRESSED and HOTTRACKED are never reported together.
        if (b->State() == button::bsDown) state |= STATE_SYSTEM_PRESSED;
        if (b->State() == button::bsOver) state |= STATE_SYSTEM_HOTTRACKED;
        if (b->Default()) state |= STATE_SYSTEM_DEFAULT;
        return ReturnLong(state, out);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        XiButton* b = Button();
        if (!b) return RPC_E_DISCONNECTED;
        return ReturnText(ShortcutText(b->Caption()), out);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        XiButton* b = Button();
        if (!b) return RPC_E_DISCONNECTED;
        // A disabled button gets an empty string, which ReturnText turns into S_FALSE: no default
        // action.
        return ReturnText(b->Enabled() ? std::u16string(u"Press") : std::u16string(), out);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        XiButton* b = Button();
        if (!b) return RPC_E_DISCONNECTED;
        // DISP_E_MEMBERNOTFOUND tells the client there is no default action to run.
        if (!b->Enabled()) return DISP_E_MEMBERNOTFOUND;
        // The click runs from the button's own messages, after the screen
        // reader's call has returned: what it starts may show a modal box.
        return b->PressLater() ? S_OK : E_FAIL;
    }
    // A button reports no children, whatever the standard object would count.
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
};

// A pane of painted labels: child ids 1..labels are the labels of `panel`, as
// static text; with `windows`, the standard client object's children (the
// child windows) follow.
class PanelAccessible final : public ClientAccessible {
public:
    // `window` supplies the standard client object and the child windows; `panel` supplies the
    // labels, the DPI and the name. TextClient passes different windows for the two.
    PanelAccessible(HWND window, HWND panel, long role, std::u16string name, bool windows)
        : ClientAccessible(window), m_panel(panel), m_role(role), m_name(std::move(name)), m_windows(windows) {}

    XiPanel* Panel() const { return XiPanel::From(m_panel); }

    // Zero once the panel is gone, so every label test fails.
    long Labels() const {
        XiPanel* p = Panel();
        return p ? static_cast<long>(p->LabelCount()) : 0;
    }
    bool IsLabel(const VARIANT& child) const { return child.vt == VT_I4 && child.lVal >= 1 && child.lVal <= Labels(); }
    // The standard object's child id for one of ours past the labels.
    VARIANT Standard(const VARIANT& child) const {
        VARIANT v = child;
        // With 3 labels our id 5 becomes standard id 2; ids up to the label count and non-VT_I4
        // values pass unchanged.
        if (child.vt == VT_I4 && child.lVal > Labels()) v.lVal = child.lVal - Labels();
        return v;
    }
    // With windows listed, any other id is passed on for the standard object to judge; without
    // them, only self and labels are accepted.
    bool Known(const VARIANT& child) const { return IsSelf(child) || IsLabel(child) || m_windows; }

    // The visible child windows, in their order; none without `windows`.
    std::vector<HWND> Windows() const {
        std::vector<HWND> found;
        if (!m_windows) return found;
        // Walks the child windows in z-order; hidden ones are left out of both the count and the
        // indexes.
        for (HWND w = GetWindow(m_hwnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w)) found.push_back(w);
        return found;
    }

    HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
        if (!out) return E_POINTER;
        *out = Labels() + static_cast<long>(Windows().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // S_FALSE with a null object marks a simple element that the parent answers for.
        if (IsLabel(child)) return S_FALSE;  // a simple element, no object of its own
        if (child.vt != VT_I4) return E_INVALIDARG;
        const std::vector<HWND> windows = Windows();
        // With 3 labels, id 4 is index 0: the first visible child window.
        const long index = child.lVal - Labels() - 1;
        if (index < 0 || index >= static_cast<long>(windows.size())) return E_INVALIDARG;
        // A child window is an object of its own: its window object.
        return AccessibleObjectFromWindow(windows[static_cast<std::size_t>(index)], OBJID_WINDOW,
                                          __uuidof(IDispatch), reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        XiPanel* p = Panel();
        if (!p) return RPC_E_DISCONNECTED;
        // Label ids are 1-based, while LabelAt takes a 0-based index.
        if (IsLabel(child)) return ReturnText(p->LabelAt(child.lVal - 1).text, out);
        if (IsSelf(child)) {
            if (!m_name.empty()) return ReturnText(m_name, out);
            // The given name wins, then the panel's accessible name, then its caption.
            return ReturnText(p->AccessibleName().empty() ? p->Caption() : p->AccessibleName(), out);
        }
        if (!Known(child)) return E_INVALIDARG;
        return ClientAccessible::get_accName(Standard(child), out);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (IsLabel(child)) return ReturnLong(ROLE_SYSTEM_STATICTEXT, out);
        if (IsSelf(child)) return ReturnLong(m_role, out);
        if (!Known(child)) return E_INVALIDARG;
        return ClientAccessible::get_accRole(Standard(child), out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (IsLabel(child))
            return ReturnLong(STATE_SYSTEM_READONLY | (IsWindowVisible(m_panel) ? 0 : STATE_SYSTEM_INVISIBLE), out);
        if (!Known(child)) return E_INVALIDARG;
        return ClientAccessible::get_accState(Standard(child), out);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
        if (!IsLabel(child)) {
            if (!Known(child)) return E_INVALIDARG;
            return ClientAccessible::accLocation(x, y, w, h, Standard(child));
        }
        XiPanel* p = Panel();
        if (!p) return RPC_E_DISCONNECTED;
        if (!x || !y || !w || !h) return E_POINTER;
        // Label boxes are kept at 96 DPI; {10,5,60,20} at 144 DPI becomes {15,8,90,30}, which is
        // then mapped to the screen.
        RECT box = Scaled(p->LabelAt(child.lVal - 1).box, WindowDpi(m_panel));
        // A RECT is two POINTs, so both corners are mapped in one call.
        MapWindowPoints(m_panel, HWND_DESKTOP, reinterpret_cast<POINT*>(&box), 2);
        *x = box.left;
        *y = box.top;
        *w = box.right - box.left;
        *h = box.bottom - box.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
        const HRESULT hr = ClientAccessible::accHitTest(x, y, out);
        if (hr != S_OK || !out || out->vt != VT_I4) return hr;
        // A hit on a child window is shifted past the labels, or folded into the object itself
        // when this object lists no windows.
        if (out->lVal != CHILDID_SELF) {
            if (m_windows) out->lVal += Labels();
            else out->lVal = CHILDID_SELF;
            return hr;
        }
        // On the face itself: a label there answers.
        XiPanel* p = Panel();
        POINT at{x, y};
        // The screen point is moved into the panel's client coordinates, where the scaled boxes
        // are.
        ScreenToClient(m_panel, &at);
        const UINT dpi = WindowDpi(m_panel);
        for (long i = 0; p && i < Labels(); ++i) {
            const RECT box = Scaled(p->LabelAt(i).box, dpi);
            // Empty labels are skipped; the first label in order that holds the point answers with
            // its index + 1.
            if (!p->LabelAt(i).text.empty() && PtInRect(&box, at)) return ReturnLong(i + 1, out);
        }
        // No label is under the point, so the answer stays the object itself.
        return hr;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        const long labels = Labels();
        // The first child is label 1 whenever there are labels. The last child is the last label
        // only when no windows follow; otherwise the standard object answers below.
        if (IsSelf(start) && dir == NAVDIR_FIRSTCHILD && labels > 0) return ReturnLong(1, out);
        if (IsSelf(start) && dir == NAVDIR_LASTCHILD && labels > 0 && !m_windows) return ReturnLong(labels, out);
        if (IsLabel(start)) {
            if (dir == NAVDIR_NEXT && start.lVal < labels) return ReturnLong(start.lVal + 1, out);
            if (dir == NAVDIR_PREVIOUS && start.lVal > 1) return ReturnLong(start.lVal - 1, out);
            // From the last label, NEXT moves on to the standard object's first child, shifted
            // past the labels.
            if (dir == NAVDIR_NEXT && m_windows) {
                VARIANT self{};
                self.vt = VT_I4;
                self.lVal = CHILDID_SELF;
                const HRESULT hr = ClientAccessible::accNavigate(NAVDIR_FIRSTCHILD, self, out);
                if (hr == S_OK && out->vt == VT_I4 && out->lVal > 0) out->lVal += labels;
                return hr;
            }
            // There is no neighbour in that direction: S_FALSE with an empty VARIANT.
            VariantInit(out);
            return S_FALSE;
        }
        if (!Known(start)) return E_INVALIDARG;
        const HRESULT hr = ClientAccessible::accNavigate(dir, Standard(start), out);
        // Only positive VT_I4 child ids are shifted; a VT_DISPATCH answer passes through
        // unchanged.
        if (hr == S_OK && out->vt == VT_I4 && out->lVal > 0) out->lVal += labels;
        return hr;
    }

private:
    HWND m_panel;
    long m_role;
    std::u16string m_name;
    bool m_windows;
};

}  // namespace

// An accelerator 's' gives "Alt+S"; a caption without one gives an empty string, which ReturnText
// reports as S_FALSE.
std::u16string ShortcutText(std::u16string_view caption) {
    const char16_t key = button::Accelerator(caption);
    if (!key) return {};
    wchar_t upper[2] = {static_cast<wchar_t>(key), 0};
    CharUpperW(upper);
    return u"Alt+" + std::u16string(1, static_cast<char16_t>(upper[0]));
}

// Serves a client area whose text is painted by `panel`: client role, the given name, labels only
// and no child windows.
LRESULT TextClient(HWND window, WPARAM wParam, LPARAM lParam, const std::u16string& name, HWND panel) {
    if (!AsksForClient(lParam)) return 0;
    return Answer(new PanelAccessible(window, panel, ROLE_SYSTEM_CLIENT, name, false), wParam);
}

// Only the client-area object is answered; any other object id returns 0.
LRESULT ButtonObject(HWND button, WPARAM wParam, LPARAM lParam) {
    if (!AsksForClient(lParam)) return 0;
    return Answer(new ButtonAccessible(button), wParam);
}

LRESULT PanelObject(HWND panel, WPARAM wParam, LPARAM lParam) {
    if (!AsksForClient(lParam)) return 0;
    // A panel answers for itself: pane role, its own name, and its visible child windows listed
    // after its labels.
    return Answer(new PanelAccessible(panel, panel, ROLE_SYSTEM_PANE, std::u16string(), true), wParam);
}

}  // namespace Xi::win
