// Text between the Win32 wide-character services and our UTF-8 strings.
#pragma once

#include <cstddef>
#include <string>

namespace hid::win {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const wchar_t* text, size_t length);
std::string ToUtf8(const std::wstring& text);
// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring ToWide(const std::string& text);
// The system's text for an error code (FormatMessageW), without the trailing line
// break; "error N" when the system has none.
std::string SystemErrorText(unsigned long error);

}  // namespace hid::win
