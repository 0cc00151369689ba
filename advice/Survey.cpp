/*
 * Lists the HID interfaces and keeps those with the controller's vendor and the main or
 * boot-loader product identifier. For each it records whether it could be opened and, if not, why.
 * Judge turns that list into one verdict with its user text from Advice. A listing error is
 * recorded, but the interfaces the listing did return are still surveyed.
 */
#include "Survey.h"

#include "Advice.h"
#include "Motodevice.h"

namespace qs::advice {

Survey SurveyControllers(hid::Bus& bus, InterfaceDiagnosis& diagnosis) {
    Survey survey;
    hid::Enumeration listing = bus.Enumerate();
    if (listing.status != hid::Enumeration::Status::Ok) {
        // Falls back to fixed text when the bus gives no error text of its own.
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
        found.node = diagnosis.NodeOf(interface.path);
        found.vendorId = interface.vendorId;
        found.productId = interface.productId;
        found.boot = interface.productId == Motodevice::BootDeviceProductId;
        // Opened as the device link opens it: read and write. Closed again at once.
        if (!bus.Open(interface.path)) {
            found.openable = false;
            // The diagnosis is consulted only after a failed open; a denied permission overrides
            // the bus's reason with fixed text.
            found.permissionDenied = diagnosis.PermissionDenied(interface.path);
            found.openError = found.permissionDenied ? "permission denied"
                                                     : diagnosis.OpenFailureReason(interface.path);
        }
        survey.controllers.push_back(found);
    }
    return survey;
}

Verdict Judge(const Survey& survey, Want want) {
    Verdict verdict;
    const auto& all = survey.controllers;
    // The order decides the cause. An empty survey gives NoController, and more than one entry
    // gives SeveralControllers with the count: main and boot both listed give "2 controllers
    // found". A single entry that cannot be opened gives a permission or open cause.
    if (all.empty()) {
        verdict.cause = Cause::NoController;
        verdict.text = NoController();
        return verdict;
    }
    if (all.size() > 1) {
        verdict.cause = Cause::SeveralControllers;
        verdict.text = SeveralControllers(all.size());
        return verdict;
    }
    const FoundController& c = all.front();
    if (!c.openable) {
        verdict.cause = c.permissionDenied ? Cause::PermissionDenied : Cause::OpenFailed;
        verdict.text = c.permissionDenied ? PermissionDenied(c.node) : OpenFailed(c.node, c.openError);
        return verdict;
    }
    verdict.controller = c;
    // Example: a boot-loader entry with Want::MainDevice gives false and BootLoaderOnly. A main
    // entry with Want::BootDevice also gives false, but leaves cause None and no text for the
    // caller to act on.
    verdict.alreadyWanted = c.boot == (want == Want::BootDevice);
    if (!verdict.alreadyWanted && want == Want::MainDevice) {
        verdict.cause = Cause::BootLoaderOnly;
        verdict.text = BootLoaderOnly();
    }
    return verdict;
}

}  // namespace qs::advice
