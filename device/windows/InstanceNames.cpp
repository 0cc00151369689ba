/*
 * Gives each Windows interface path a generation number, so that the same path seen again after it
 * left gets a new instance name. Listed, Removed and Arrived advance or close the generation of an
 * entry kept per case-folded path, under one mutex. Current parses a name back and accepts it only
 * while its generation is still the live one.
 */
#include "InstanceNames.h"

#include <charconv>
#include <set>

namespace hid::win {

// Folds only ASCII letters, so "VID_12AB" and "vid_12ab" share an entry and any other character is
// kept as it is.
std::string InstanceNames::Key(const std::string& interfacePath) {
    std::string key = interfacePath;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::string InstanceNames::Name(const std::string& interfacePath, uint64_t generation) {
    return interfacePath + Separator + std::to_string(generation);
}

// A path listed twice in one call gets the same name twice: its first occurrence marks it present,
// so the second keeps that generation.
std::vector<std::string> InstanceNames::Listed(const std::vector<std::string>& present, bool complete) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(present.size());
    std::set<std::string> seen;
    for (const auto& path : present) {
        const std::string key = Key(path);
        Entry& entry = entries_[key];
        if (!entry.present) {
            entry.generation = next_++;
            entry.present = true;
        }
        seen.insert(key);
        names.push_back(Name(path, entry.generation));
    }
    // A partial listing must not mark unlisted paths gone; it only names the ones it found.
    if (!complete) return names;
    for (auto& [key, entry] : entries_) {
        if (!seen.count(key)) entry.present = false;
    }
    return names;
}

// An unknown path gets a fresh entry with generation 0, so the returned name ends in "|0", and
// present stays false.
std::string InstanceNames::Removed(const std::string& interfacePath) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[Key(interfacePath)];
    const std::string name = Name(interfacePath, entry.generation);
    entry.present = false;
    return name;
}

std::string InstanceNames::Arrived(const std::string& interfacePath) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[Key(interfacePath)];
    // Only a path marked gone gets a new generation; repeated arrival notices for a present path
    // keep its name.
    if (!entry.present) {
        entry.generation = next_++;
        entry.present = true;
    }
    return Name(interfacePath, entry.generation);
}

bool InstanceNames::Current(const std::string& instance, std::string& interfacePath) const {
    const auto cut = instance.rfind(Separator);
    // Rejects a name without a separator, with nothing before it, or with nothing after it.
    if (cut == std::string::npos || cut == 0 || cut + 1 == instance.size()) return false;
    uint64_t generation = 0;
    const char* first = instance.data() + cut + 1;
    const char* last = instance.data() + instance.size();
    const auto [end, error] = std::from_chars(first, last, generation);
    // from_chars accepts no sign or trailing text, so "path|12x" and "path|-1" both fail here.
    if (error != std::errc() || end != last) return false;
    const std::string path = instance.substr(0, cut);
    // The parsing above needs no lock; only the lookup of the entry does.
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(Key(path));
    if (it == entries_.end() || !it->second.present || it->second.generation != generation) return false;
    interfacePath = path;
    return true;
}

}  // namespace hid::win
