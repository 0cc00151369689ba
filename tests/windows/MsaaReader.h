// Reads a window's accessible object in process, as a screen reader would,
// through AccessibleObjectFromWindow (Wine does not marshal IAccessible between
// processes).
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace wintest {

// Builds a VT_I4 VARIANT holding a child id, where CHILDID_SELF means the object itself. It holds
// no allocation, so it needs no VariantClear.
inline VARIANT Child(long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// One object, or one of its children, as a screen reader reads it.
class Reader {
public:
    // If the call fails, `object` stays null and operator bool reports false. The readers below
    // dereference `object`, so callers must check it first.
    explicit Reader(HWND window) {
        AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    }
    ~Reader() {
        if (object) object->Release();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    explicit operator bool() const { return object != nullptr; }
    IAccessible* operator->() const { return object; }

    std::u16string Name(long id = CHILDID_SELF) const { return Text(&IAccessible::get_accName, id); }
    std::u16string Shortcut() const { return Text(&IAccessible::get_accKeyboardShortcut, CHILDID_SELF); }
    std::u16string DefaultAction() const { return Text(&IAccessible::get_accDefaultAction, CHILDID_SELF); }
    long Role(long id = CHILDID_SELF) const { return Number(&IAccessible::get_accRole, id); }
    long State(long id = CHILDID_SELF) const { return Number(&IAccessible::get_accState, id); }
    // Starts at -1, so a call that fails without writing the count returns -1.
    long ChildCount() const {
        long n = -1;
        object->get_accChildCount(&n);
        return n;
    }

    IAccessible* object = nullptr;

private:
    using TextFn = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
    using NumberFn = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, VARIANT*);
    // A null BSTR gives an empty string. The length comes from SysStringLen, so embedded nulls are
    // kept. SysFreeString ignores null.
    std::u16string Text(TextFn fn, long id) const {
        BSTR b = nullptr;
        (object->*fn)(Child(id), &b);
        std::u16string text = b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : u"";
        SysFreeString(b);
        return text;
    }
    // Any result other than VT_I4 gives -1, including a call that fails and leaves the VARIANT
    // VT_EMPTY.
    long Number(NumberFn fn, long id) const {
        VARIANT v;
        VariantInit(&v);
        (object->*fn)(Child(id), &v);
        return v.vt == VT_I4 ? v.lVal : -1;
    }
};

}  // namespace wintest
