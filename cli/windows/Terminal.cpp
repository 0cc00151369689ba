#include "Terminal.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace qs::cli {

namespace {

std::string Utf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr) != bytes) return {};
    result.resize(size_t(bytes - 1));
    return result;
}

}  // namespace

// A console handle answers GetConsoleMode; a pipe, a file or NUL does not.
bool IsTerminal(StandardStream stream) {
    const HANDLE handle = GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// `argv` was made in the ANSI code page: letters outside it arrive as '?'. The wide
// command line has them all.
std::vector<std::string> ProcessArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argc < 1 ? std::vector<std::string>() : std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return args;
}

struct StandardStreams::Saved {
    UINT outputCodePage = 0;     // 0: not changed
    HANDLE output = nullptr;
    DWORD outputMode = 0;
    bool outputModeChanged = false;
};

StandardStreams::StandardStreams() : saved_(std::make_unique<Saved>()) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Without a console both fail harmlessly and nothing is to be put back.
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_->outputCodePage = codePage;

    // The status line is redrawn with "\r" and ESC [ K; a console shows the escape
    // as text ("←[K") unless it processes virtual terminal sequences. Consoles that
    // cannot (before Windows 10) get plain lines instead.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
        canRedraw_ = true;
    } else if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        saved_->output = output;
        saved_->outputMode = mode;
        saved_->outputModeChanged = true;
        canRedraw_ = true;
    }
}

StandardStreams::~StandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_->outputModeChanged) SetConsoleMode(saved_->output, saved_->outputMode);
    if (saved_->outputCodePage != 0) SetConsoleOutputCP(saved_->outputCodePage);
}

}  // namespace qs::cli
