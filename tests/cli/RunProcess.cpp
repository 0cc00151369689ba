/*
 * Splits a child process's captured output into lines.
 */
#include "RunProcess.h"

#include <sstream>

namespace clitest {

// A final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace clitest
