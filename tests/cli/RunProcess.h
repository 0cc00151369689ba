// Runs a program as a child process and collects what it printed and its exit code.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace clitest {

struct ProcessResult {
    int exitCode = -1;       // -1 when it did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
};

// `input` is fed on standard input (then end of file). `env` is added to the
// current environment. A run that outlives `limit` is killed: a hang must fail
// the test rather than stall the suite.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env,
                         std::chrono::seconds limit = std::chrono::seconds(60));

std::vector<std::string> Lines(const std::string& text);

}  // namespace clitest
