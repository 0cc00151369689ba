// Which controllers are present, and whether one of them can be used, with the
// exit code the command line gives for each verdict.
#pragma once

#include <optional>
#include <string>

#include "Backend.h"
#include "Survey.h"

namespace qs::cli {

using advice::FoundController;
using advice::Survey;
using advice::Want;

Survey SurveyControllers(Backend& backend);

// "main" or "boot loader"; path; vendor:product; and why it cannot be used, if so.
std::string ListLine(const FoundController& controller);

// The verdict of a survey for a command that needs one controller in `want`.
struct Verdict {
    int exitCode = 0;       // 0: usable
    std::string message;    // the one-line cause and remedy when not usable
    std::optional<FoundController> controller;  // the usable one
    bool alreadyWanted = true;  // false: exactly one controller, but in the other personality
};

Verdict Judge(const Survey& survey, Want want);

}  // namespace qs::cli
