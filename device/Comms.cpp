#include "Comms.h"

#include <cstring>
#include <vector>

#include "Motodevice.h"

namespace Motodevice {

std::unique_ptr<hid::NoticeSubscription> TComms::RegisterNotification(hid::NoticeReceiver* window) {
    if (!window) return nullptr;
    return bus_.Subscribe(*window);
}

void TComms::UnregisterNotification(std::unique_ptr<hid::NoticeSubscription>& handle) {
    handle.reset();
}

int TComms::ProbePath(const std::string& path, uint16_t productId) {
    auto handle = bus_.Open(path);
    if (!handle) return 0;
    uint16_t vendor = 0, product = 0;
    if (!handle->GetAttributes(vendor, product)) return 0;
    return vendor == ControllerVendorId && product == productId ? 1 : 0;
}

std::unique_ptr<char[]> TComms::FindPaths(uint32_t& count, uint16_t productId) {
    hid::Enumeration found = bus_.Enumerate();
    // Interfaces whose details could not be read were skipped, each with its box.
    for (const auto& text : found.detailErrors) boxes_.Show(text, "EnumInterface Failure");
    switch (found.status) {
    case hid::Enumeration::Status::SetUnavailable:
        boxes_.Show("SetupDiGetClassDevs: PnpHandle Failure", "SetupDiGetClassDevs Failure");
        return nullptr;
    case hid::Enumeration::Status::EnumError:
        // The list broke off; what was found before still counts.
        boxes_.Show(found.errorText, "EnumInterface Failure");
        break;
    case hid::Enumeration::Status::Ok:
        break;
    }

    std::vector<const std::string*> matches;
    for (const auto& candidate : found.interfaces) {
        if (matches.size() == MaxMatchingPaths) break;
        // A longer path would not fit its slot; cutting it could name another device.
        if (candidate.path.empty() || candidate.path.size() >= PathSlotSize) continue;
        // The listing already names vendor and product; only candidates that could
        // match are opened, the probe through the handle has the last word.
        if (candidate.vendorId != ControllerVendorId || candidate.productId != productId) continue;
        if (ProbePath(candidate.path, productId) == 1) matches.push_back(&candidate.path);
    }
    if (matches.empty()) return nullptr;

    auto list = std::make_unique<char[]>(matches.size() * PathSlotSize);  // zero-filled
    for (size_t i = 0; i < matches.size(); ++i)
        std::memcpy(list.get() + i * PathSlotSize, matches[i]->data(), matches[i]->size());
    count = uint32_t(matches.size());
    return list;
}

}  // namespace Motodevice
