// The per-user state location on Windows: the local (not roaming) application data
// folder as the system knows it (SHGetKnownFolderPath), else %LOCALAPPDATA%, else
// %USERPROFILE%\AppData\Local. Everything is read wide: the ANSI variants would turn
// letters outside the user's code page (a profile named "Дмитрий") into '?'.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "StateFolder.h"

namespace qs {

namespace {

std::string Utf8(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr) != bytes) return {};
    result.resize(size_t(bytes - 1));  // without the terminator
    return result;
}

std::wstring Wide(const char* text) {
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (chars <= 0) return {};
    std::wstring result(size_t(chars), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, result.data(), chars) != chars) return {};
    result.resize(size_t(chars - 1));
    return result;
}

std::optional<std::string> KnownLocalAppDataFolder() {
    PWSTR folder = nullptr;
    std::optional<std::string> result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
        std::string text = Utf8(folder);
        if (!text.empty()) result = std::move(text);
    }
    CoTaskMemFree(folder);  // also after a failure, as documented
    return result;
}

}  // namespace

std::optional<std::string> ProcessEnv(const char* name) {
    if (std::strcmp(name, KnownLocalAppData) == 0) return KnownLocalAppDataFolder();
    const std::wstring wideName = Wide(name);
    if (wideName.empty()) return std::nullopt;
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8(value);
}

std::span<const StateRootCandidate> StateRootCandidates() {
    static constexpr StateRootCandidate candidates[] = {
        {KnownLocalAppData, {nullptr, nullptr}},
        {"LOCALAPPDATA", {nullptr, nullptr}},
        {"USERPROFILE", {"AppData", "Local"}},
    };
    return candidates;
}

}  // namespace qs
