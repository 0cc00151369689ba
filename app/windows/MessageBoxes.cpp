/*
 * Converts the sink's UTF-8 text and caption to UTF-16 and shows a plain OK message box through
 * the main-thread call runner.
 */
#include "MessageBoxes.h"

#include <windows.h>

#include "StatusWindow.h"

namespace Formmain {

void MessageBoxes::Show(const std::string& text, const std::string& caption) {
    mainThread_.Run([&] {
        const std::u16string t = Utf16(text);
        const std::u16string c = Utf16(caption);
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(t.c_str()), reinterpret_cast<const wchar_t*>(c.c_str()),
                    MB_OK);
    });
}

}  // namespace Formmain
