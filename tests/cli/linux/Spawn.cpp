/*
 * Runs a program on Linux through posix_spawn, with its three standard streams redirected to
 * temporary files, then polls for its exit against a deadline. The input is written to a file
 * first and opened as the child's stdin. Stdout and stderr go to empty files, which are read back
 * once the child has ended. The child's environment is the current one, with each key from env
 * replaced or added. All three files are unlinked before the result is returned.
 */
#include "RunProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace clitest {

namespace {

// mkstemp rewrites the XXXXXX in place, so name ends up holding the created file's path. The file
// stays on disk until the caller unlinks it.
std::string TempFile(const std::string& content) {
    char name[] = "/tmp/qs-cli-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    return name;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env,
                         std::chrono::seconds limit) {
    const std::string inPath = TempFile(input);
    const std::string outPath = TempFile("");
    const std::string errPath = TempFile("");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files by path. The flags have no O_CREAT, so the files must already
    // exist; TempFile created them above, and O_TRUNC empties the output files.
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, so argStrings must stay alive and unchanged until posix_spawn
    // has copied the arguments.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    // An inherited variable whose key is in env is dropped here, and the env value is appended
    // below, so each key appears once in the child's environment.
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        if (!env.count(key)) envStrings.push_back(entry);
    }
    for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The file actions are already destroyed at this point, and on this throw the three temporary
    // files are left in place.
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running. The loop polls every 5 ms
    // until the child exits or the deadline passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // After SIGKILL, the blocking waitpid reaps the child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // exitCode keeps its -1 default on a timeout or when the child ended by a signal.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

}  // namespace clitest
