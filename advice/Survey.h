// Which controllers are present, and whether one of them can be used: the same
// look for the command line and the window, so both name the same cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HidBus.h"

namespace qs::advice {

// What the system tells about an interface beyond the bus's listing.
class InterfaceDiagnosis {
public:
    virtual ~InterfaceDiagnosis() = default;
    // The name a user knows the interface by (the device node), else the path.
    virtual std::string NodeOf(const std::string& path) = 0;
    // True when an open failure at `path` is a denied permission.
    virtual bool PermissionDenied(const std::string& path) = 0;
    // Why an interface that the bus lists cannot be opened, in a few words.
    virtual std::string OpenFailureReason(const std::string& path) = 0;
};

// The diagnosis the bus itself gives.
class BusDiagnosis final : public InterfaceDiagnosis {
public:
    explicit BusDiagnosis(hid::Bus& bus) : bus_(bus) {}
    std::string NodeOf(const std::string& path) override { return bus_.NodeOf(path); }
    bool PermissionDenied(const std::string& path) override { return bus_.CheckOpen(path).accessDenied; }
    std::string OpenFailureReason(const std::string& path) override { return bus_.CheckOpen(path).reason; }

private:
    hid::Bus& bus_;
};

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

// Lists the controllers on `bus` and opens each once as the device link would
// (closing it again at once). Boxes are never shown from here.
Survey SurveyControllers(hid::Bus& bus, InterfaceDiagnosis& diagnosis);

enum class Want { MainDevice, BootDevice };

enum class Cause {
    None,              // exactly one controller, usable
    NoController,
    SeveralControllers,
    PermissionDenied,
    OpenFailed,
    BootLoaderOnly,    // one controller, in its boot loader, when its normal personality is wanted
};

struct Verdict {
    Cause cause = Cause::None;
    std::string text;  // the one-line cause and remedy when not usable
    std::optional<FoundController> controller;  // the usable one
    bool alreadyWanted = true;  // false: exactly one controller, but in the other personality
};

Verdict Judge(const Survey& survey, Want want);

}  // namespace qs::advice
