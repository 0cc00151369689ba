/*
 * Builds the window's texts from the advice functions. A survey of the bus gives the reason the
 * button is grey and the node named in each run log. The end of each run is written into its log,
 * and an install's cause is kept for the tooltip.
 */
#include "WindowTexts.h"

#include <cctype>

#include "Advice.h"
#include "RunLog.h"
#include "Survey.h"
#include "Updatethread.h"
#include "StateFolder.h"

namespace Formmain {

using namespace qs::advice;

std::string WhyDisabled(hid::Bus& bus) {
    BusDiagnosis diagnosis(bus);
    const Verdict verdict = Judge(SurveyControllers(bus, diagnosis), Want::MainDevice);
    std::string text = verdict.text;
    // One usable-looking controller that the device link still could not connect to.
    if (text.empty() && verdict.controller)
        text = OpenFailed(verdict.controller->node, "the connection could not be set up");
    // std::toupper changes only a first byte the current locale takes for a lowercase letter.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string ControllerNode(hid::Bus& bus) {
    BusDiagnosis diagnosis(bus);
    const Survey survey = SurveyControllers(bus, diagnosis);
    // Several controllers give no node, just as none does.
    return survey.controllers.size() == 1 ? survey.controllers.front().node : std::string();
}

std::string LastFailure(const std::string& cause, const std::filesystem::path& log) {
    std::string text = "The last update failed: " + cause;
    // An empty path, meaning no run log, adds no second line.
    if (!log.empty()) text += "\nDetails: " + qs::Utf8Of(log);
    return text;
}

std::string JoinLines(const std::string& first, const std::string& second) {
    // JoinLines("a", "") gives "a"; two empty texts give an empty one.
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + "\n" + second;
}

std::string EndInstallLog(qs::runlog::RunLog& log, const Updatethread::TUpdateThread& worker, bool mainPresent,
                          bool bootPresent) {
    // An install that never started returns no cause.
    if (!worker.Ran()) {
        log.End("not started", "no controller in normal operation at the start");
        return {};
    }
    std::string cause = FailureCause(worker.Result(), mainPresent, bootPresent);
    // The worker's own finding says more than a step's code, while the controller runs normally.
    if (!worker.Detail().empty() && mainPresent) cause = worker.Detail();
    if (!worker.BackupLocation().empty()) log.Note("backup: " + worker.BackupLocation());
    log.End(worker.Result() == 0 ? Updatethread::TextSuccessful : Updatethread::TextError, cause);
    return worker.Result() == 0 ? std::string() : cause;
}

void EndBootReturnLog(qs::runlog::RunLog& log, Updatethread::BootReturn outcome) {
    const bool back = outcome == Updatethread::BootReturn::Back;
    // Any outcome other than Back ends with the same text the user's box shows.
    log.End(back ? "back in normal operation" : "not back", back ? std::string() : BootReturnText(outcome));
}

}  // namespace Formmain
