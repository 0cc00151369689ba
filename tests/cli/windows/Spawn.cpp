// RunProcess on Windows: CreateProcessW with files for the standard streams.
#include <windows.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "RunProcess.h"

namespace clitest {

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call, with a null buffer, returns the count of
// wide characters needed, and the second fills a string of exactly that size. Empty text returns
// at once, so neither call is made with a length of zero.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

// The build tree is named by its Unix path; Wine shows the Unix root as drive Z:.
std::wstring ProgramPath(const std::string& program) {
    std::wstring path = Wide(program);
    // Only a path that starts with '/' gets the drive prefix, so "/tmp/app" becomes "Z:/tmp/app"
    // and, after the loop below, "Z:\tmp\app"; a relative path keeps its form and has only its
    // slashes turned.
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// One argument quoted as the C runtime splits a command line.
std::wstring Quote(const std::wstring& arg) {
    // An argument with no space, tab or quote passes unchanged. An empty one falls through and
    // becomes "", so it still counts as one argument.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote: a run of n of them before a quote becomes 2n+1,
        // which is n escaped backslashes plus one that escapes the quote. Elsewhere the run is
        // kept as it is. For example a\"b comes out as "a\\\"b".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// With a unique value of 0, GetTempFileNameW creates an empty file with the prefix "qsc" in the
// temporary directory and returns its name. Each call therefore gives a distinct file that already
// exists.
std::wstring TempPath() {
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH, dir) || !GetTempFileNameW(dir, L"qsc", 0, name))
        throw std::runtime_error("no temporary file");
    return name;
}

// The inheritable SECURITY_ATTRIBUTES together with bInheritHandles TRUE in CreateProcessW pass
// this handle to the child as a standard stream. A write handle truncates the file; a read handle
// requires the file to exist.
HANDLE OpenInherited(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a temporary file");
    return h;
}

// Reads the whole file in binary mode. A file that cannot be opened yields an empty string.
std::string Slurp(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Builds the key that matches environment names without regard to case: ASCII is upper-cased and
// every other character becomes '?', so "Path" and "PATH" share one key.
std::string Upper(std::wstring key) {
    std::string upper;
    for (wchar_t c : key) upper += char(c < 128 ? std::toupper(int(c)) : '?');
    return upper;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env,
                         std::chrono::seconds limit) {
    // Files carry all three streams, so the child never blocks on a full pipe, and its output is
    // read only after it has ended.
    const std::wstring inPath = TempPath(), outPath = TempPath(), errPath = TempPath();
    {
        // The stream is scoped so the input is flushed and the file closed before it is reopened
        // as the child's standard input.
        std::ofstream in(inPath.c_str(), std::ios::binary);
        in << input;
    }
    HANDLE in = OpenInherited(inPath, false);
    HANDLE out = OpenInherited(outPath, true);
    HANDLE err = OpenInherited(errPath, true);

    const std::wstring exe = ProgramPath(program);
    // The program path is quoted again as the first argument, because the child's C runtime builds
    // argv from the whole command line.
    std::wstring commandLine = Quote(exe);
    for (const auto& a : args) commandLine += L" " + Quote(Wide(a));

    // This process's environment with `env` put over it.
    std::map<std::string, std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block holds nul-terminated "name=value" strings and ends with an empty string, which
        // stops the loop.
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
            const std::wstring entry(e);
            // The search starts at position 1, so entries whose name begins with '=' (such as the
            // per-drive directory entries "=C:=C:\...") keep that '=' in their name. An entry with
            // no later '=' is dropped.
            const size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) entries[Upper(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(block);
    }
    // An entry from env replaces an inherited one whose key matches. For example {"path", "x"}
    // replaces "Path=..." with "path=x".
    for (const auto& [key, value] : env) entries[Upper(Wide(key))] = Wide(key + "=" + value);
    std::wstring environment;
    // The block is written in key order: each entry is nul-terminated, and one more nul ends the
    // block, as CREATE_UNICODE_ENVIRONMENT expects.
    for (const auto& [key, entry] : entries) environment += entry + L'\0';
    environment += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The command line is passed as a mutable buffer because CreateProcessW may write into it.
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                                        &startup, &process);
    // These handles are closed whether or not the start succeeded, so the throw below leaves none
    // of them open; the child holds its own inherited copies.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("cannot start " + program);

    ProcessResult result;
    // For example, a limit of 30 s waits 30000 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    // Any result other than WAIT_OBJECT_0, whether a timeout or a failure, terminates the child
    // with exit code 1. The code then waits for the child to end, so the output files are complete
    // before they are read.
    if (WaitForSingleObject(process.hProcess, DWORD(ms)) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.timedOut = true;
    } else {
        DWORD code = 0;
        // If the exit code cannot be read, exitCode keeps ProcessResult's initial value.
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = int(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The output is read by path, only after the child has exited and both process handles are
    // closed.
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    DeleteFileW(inPath.c_str());
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return result;
}

}  // namespace clitest
