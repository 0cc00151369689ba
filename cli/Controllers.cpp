#include "Controllers.h"

#include <cstdio>

#include "ExitCode.h"
#include "Messages.h"

namespace qs::cli {

Survey SurveyControllers(Backend& backend) {
    Survey survey;
    hid::Enumeration listing = backend.Bus().Enumerate();
    if (listing.status != hid::Enumeration::Status::Ok) {
        survey.enumerationError = listing.errorText.empty() ? "the HID interfaces could not be listed"
                                                            : listing.errorText;
    }
    for (const auto& interface : listing.interfaces) {
        if (interface.vendorId != Motodevice::ControllerVendorId) continue;
        if (interface.productId != Motodevice::MainDeviceProductId &&
            interface.productId != Motodevice::BootDeviceProductId) {
            continue;
        }
        FoundController found;
        found.path = interface.path;
        found.node = backend.NodeOf(interface.path);
        found.vendorId = interface.vendorId;
        found.productId = interface.productId;
        found.boot = interface.productId == Motodevice::BootDeviceProductId;
        // Opened as the device link opens it: read and write. Closed again at once.
        if (!backend.Bus().Open(interface.path)) {
            found.openable = false;
            found.permissionDenied = backend.PermissionDenied(interface.path);
            found.openError = found.permissionDenied ? "permission denied" : backend.OpenFailureReason(interface.path);
        }
        survey.controllers.push_back(found);
    }
    return survey;
}

std::string ListLine(const FoundController& c) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", c.vendorId, c.productId);
    std::string line = std::string(c.boot ? "boot loader" : "main       ") + "  " + c.node + "  " + ids;
    if (!c.openable) line += "  (" + c.openError + ")";
    return line + "\n";
}

Verdict Judge(const Survey& survey, Want want) {
    Verdict verdict;
    const auto& all = survey.controllers;
    if (all.empty()) {
        verdict.exitCode = ExitNoController;
        verdict.message = NoControllerMessage();
        return verdict;
    }
    if (all.size() > 1) {
        verdict.exitCode = ExitNotUsable;
        verdict.message = SeveralControllersMessage(all.size());
        return verdict;
    }
    const FoundController& c = all.front();
    if (!c.openable) {
        verdict.exitCode = ExitNotUsable;
        verdict.message = c.permissionDenied ? PermissionDeniedMessage(c.node) : OpenFailedMessage(c.node, c.openError);
        return verdict;
    }
    verdict.controller = c;
    verdict.alreadyWanted = c.boot == (want == Want::BootDevice);
    if (!verdict.alreadyWanted && want == Want::MainDevice) {
        verdict.exitCode = ExitNotUsable;
        verdict.message = BootLoaderMessage();
    }
    return verdict;
}

}  // namespace qs::cli
