/*
 * Adapts the advice module's survey and verdict to the command line, turning each cause into an
 * exit code and wrapping non-empty advice text with ErrorLine.
 */
#include "Controllers.h"

#include <cstdio>

#include "ExitCode.h"
#include "Messages.h"

namespace qs::cli {

Survey SurveyControllers(Backend& backend) { return advice::SurveyControllers(backend.Bus(), backend); }

std::string ListLine(const FoundController& c) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", c.vendorId, c.productId);
    // The main label is padded to the width of "boot loader" so the path column lines up; ids
    // reads e.g. 1234:00ab for vendor 0x1234, product 0xAB.
    std::string line = std::string(c.boot ? "boot loader" : "main       ") + "  " + c.node + "  " + ids;
    if (!c.openable) line += "  (" + c.openError + ")";
    return line + "\n";
}

Verdict Judge(const Survey& survey, Want want) {
    const advice::Verdict judged = advice::Judge(survey, want);
    Verdict verdict;
    verdict.controller = judged.controller;
    verdict.alreadyWanted = judged.alreadyWanted;
    if (!judged.text.empty()) verdict.message = ErrorLine(judged.text);
    // Several controllers, denied access, a failed open and boot loader only all share
    // ExitNotUsable.
    switch (judged.cause) {
        case advice::Cause::None: verdict.exitCode = ExitSuccess; break;
        case advice::Cause::NoController: verdict.exitCode = ExitNoController; break;
        case advice::Cause::SeveralControllers:
        case advice::Cause::PermissionDenied:
        case advice::Cause::OpenFailed:
        case advice::Cause::BootLoaderOnly: verdict.exitCode = ExitNotUsable; break;
    }
    return verdict;
}

}  // namespace qs::cli
