/*
 * Converts between UTF-16 and UTF-8 with the Win32 conversion calls, each done in two passes: the
 * first asks for the size, the second fills a buffer of exactly that size. An empty result stands
 * both for empty input and for any failure. SystemErrorText builds on ToUtf8 to turn system error
 * codes into text.
 */
#include "WinText.h"

#include <climits>

#include "HidApi.h"

namespace hid::win {

std::string ToUtf8(const wchar_t* text, size_t length) {
    // The cap keeps the UTF-8 size, a few bytes per UTF-16 unit at most, within the int that
    // WideCharToMultiByte returns.
    if (!text || length == 0 || length > size_t(INT_MAX) / 4) return {};
    const int wide = int(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string result(size_t(bytes), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, wide, result.data(), bytes, nullptr, nullptr);
    if (written <= 0) return {};
    // Trims to what the second pass wrote, in case it wrote less than the first pass asked for.
    result.resize(size_t(written));
    return result;
}

std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }

std::wstring ToWide(const std::string& text) {
    // The byte count is passed as an int, so longer input is refused rather than cut short.
    if (text.empty() || text.size() > size_t(INT_MAX)) return {};
    const int bytes = int(text.size());
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
    if (chars <= 0) return {};
    std::wstring result(size_t(chars), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, result.data(), chars);
    if (written <= 0) return {};
    result.resize(size_t(written));
    return result;
}

std::string SystemErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its
    // address in `buffer`, which is why its address is passed in cast to a plain wchar_t pointer
    // and freed with LocalFree below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) text = ToUtf8(buffer, length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // When the system has no text for a code, for example 5 with no message, the result is "error
    // 5".
    if (text.empty()) text = "error " + std::to_string(error);
    return text;
}

}  // namespace hid::win
