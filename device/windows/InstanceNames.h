// Names for device instances on a system that reuses interface paths.
//
// Windows gives a device that leaves and comes back the same interface path, but
// the device link needs a new path for every instance (an open channel must never
// be taken for the device that replaced it). The bus therefore hands out
// "<interface path>|<generation>": the generation of an interface path changes on
// every removal notice for it and on every complete listing that no longer finds
// it, so a device that came back is always named anew once either has been seen. A
// listing that broke off or skipped entries says nothing about what it missed.
// Interface paths compare without regard to ASCII case, as Windows compares them.
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hid::win {

class InstanceNames {
public:
    static constexpr char Separator = '|';

    // A listing of the interface paths present now: their instance names, in order.
    // Only a `complete` listing (it ended without an error and skipped nothing)
    // marks the paths it did not find as gone.
    std::vector<std::string> Listed(const std::vector<std::string>& present, bool complete = true);
    // A removal notice for the interface path: the name of the instance that left.
    std::string Removed(const std::string& interfacePath);
    // An arrival notice: the name the instance will be listed under.
    std::string Arrived(const std::string& interfacePath);
    // The interface path of an instance that is still current (listed, and neither
    // removed nor missed by a listing since); false for anything else.
    bool Current(const std::string& instance, std::string& interfacePath) const;

private:
    struct Entry {
        uint64_t generation = 0;
        bool present = false;
    };
    static std::string Key(const std::string& interfacePath);
    static std::string Name(const std::string& interfacePath, uint64_t generation);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // by Key
    uint64_t next_ = 1;
};

}  // namespace hid::win
