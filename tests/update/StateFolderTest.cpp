/*
 * Checks qs::BackupFolder and qs::LogPath against a table of environments that each case feeds in
 * through an EnvLookup lambda. The expected backups folder and log file share one quickshifter
 * folder. An absolute XDG_STATE_HOME is used directly; an empty or relative one falls back to
 * HOME/.local/state; a missing or relative HOME gives empty paths.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "StateFolder.h"

namespace {

struct FolderCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* backups;  // "" when no folder can be named
    const char* log;
};

// Lets gtest print a failing parameter by its case name.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class StateFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(StateFolderTest, NamesTheBackupsFolderAndTheLogBesideIt) {
    const FolderCase& c = GetParam();
    // A name absent from the map yields nullopt, unlike a present empty value such as
    // HomeWhenEmpty's XDG_STATE_HOME.
    const qs::EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
        auto it = c.env.find(name);
        if (it == c.env.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(qs::BackupFolder(env), std::filesystem::path(c.backups));
    EXPECT_EQ(qs::LogPath(env), std::filesystem::path(c.log));
}

// Each case name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Posix, StateFolderTest,
    ::testing::Values(
        FolderCase{"XdgStateHome", {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
                   "/s/quickshifter/backups", "/s/quickshifter/quickshifter.log"},
        FolderCase{"HomeWhenUnset", {{"HOME", "/home/rider"}},
                   "/home/rider/.local/state/quickshifter/backups",
                   "/home/rider/.local/state/quickshifter/quickshifter.log"},
        FolderCase{"HomeWhenEmpty", {{"XDG_STATE_HOME", ""}, {"HOME", "/h"}},
                   "/h/.local/state/quickshifter/backups", "/h/.local/state/quickshifter/quickshifter.log"},
        FolderCase{"RelativeXdgIgnored", {{"XDG_STATE_HOME", "state"}, {"HOME", "/h"}},
                   "/h/.local/state/quickshifter/backups", "/h/.local/state/quickshifter/quickshifter.log"},
        FolderCase{"NoHomeAtAll", {}, "", ""},
        FolderCase{"RelativeHome", {{"HOME", "h"}}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
