// Which controllers are present, and whether one of them can be used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"

namespace qs::cli {

struct FoundController {
    std::string path;
    std::string node;           // the device node a user knows it by
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool boot = false;          // the boot-loader personality
    bool openable = true;       // the interface could be opened for reading and writing
    bool permissionDenied = false;
    std::string openError;      // why it could not be opened
};

struct Survey {
    std::vector<FoundController> controllers;
    std::string enumerationError;  // non-empty when the bus could not be listed completely
};

Survey SurveyControllers(Backend& backend);

// "main" or "boot loader"; path; vendor:product; and why it cannot be used, if so.
std::string ListLine(const FoundController& controller);

enum class Want { MainDevice, BootDevice };

// The verdict of a survey for a command that needs one controller in `want`.
struct Verdict {
    int exitCode = 0;       // 0: usable
    std::string message;    // the one-line cause and remedy when not usable
    std::optional<FoundController> controller;  // the usable one
    bool alreadyWanted = true;  // false: exactly one controller, but in the other personality
};

Verdict Judge(const Survey& survey, Want want);

}  // namespace qs::cli
