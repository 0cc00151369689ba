/*
 * Builds the text quickshifter-cli prints about backups: the backups-folder listing, the restore
 * question, and fixed notices. Error and notice lines go through Line, which prefixes the program
 * name and adds the newline. The status texts at the end do not, because they are shown through
 * the status sink.
 */
#include "Backups.h"

#include <cstdio>

#include "Messages.h"
#include "Sha256.h"
#include "StateFolder.h"

namespace qs::cli {

namespace {

std::string Line(const std::string& text) { return std::string(ProgramName) + ": " + text + "\n"; }

std::string Hex(uint32_t value, int digits) {
    char text[16];
    // %0*X zero-pads to `digits` upper-case hex digits, so 0x1A with 4 digits gives "0x001A".
    // Sixteen bytes hold "0x", eight digits and the terminator.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Index into thirdRecord of the byte the listing shows as the flag byte.
constexpr size_t ThirdRecordFlagAt = 5;

}  // namespace

std::string ControllerId(const qs::Backup& backup) {
    qs::Sha256 hash;
    hash.Update(backup.deviceInfo.data(), backup.deviceInfo.size());
    const auto digest = hash.Final();
    char text[16];
    // Only the first four digest bytes are kept, as eight lower-case hex digits. Equal DeviceInfo
    // always gives an equal id.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    return text;
}

std::string FormatBackupListing(const std::filesystem::path& folder, const std::vector<qs::BackupListing>& listing) {
    if (listing.empty()) return "No backups in " + qs::Utf8Of(folder) + "\n";
    std::string text;
    for (const auto& entry : listing) {
        // A file that did not parse still gets its own line, with the parse error in place of the
        // details.
        if (!entry.parsed.backup) {
            text += "(not usable)           " + entry.parsed.error + "\n";
            continue;
        }
        const qs::Backup& b = *entry.parsed.backup;
        text += b.takenAt + "  controller " + ControllerId(b) + "  ThirdRecord at " + Hex(b.thirdRecordAddress, 4) +
                " (flag byte " + Hex(b.thirdRecord[ThirdRecordFlagAt], 2) + "), page at " + Hex(b.configBase, 4) +
                "  " + qs::Utf8Of(entry.path) + "\n";
    }
    return text;
}

std::string BackupKeptMessage(const std::string& where) {
    return Line("the configuration as it was before is kept in " + where);
}

std::string DetailMessage(const std::string& detail) { return Line(detail); }

std::string UnusableBackupMessage(const std::string& why) {
    return Line("not a usable backup: " + why + "; nothing was written");
}

std::string OtherControllerMessage() {
    return Line("the connected controller is not the one the backup was taken from (its DeviceInfo differs): "
                "connect that controller, or give --any-controller to put the backup on this one; nothing was written");
}

std::string OtherControllerWarning() {
    return Line("warning: the connected controller is not the one the backup was taken from (its DeviceInfo "
                "differs); restoring onto it as --any-controller asks");
}

std::string RestoreQuestion(const std::string& path, const qs::Backup& backup, bool record, bool page) {
    std::string what;
    if (record) what += "the record at " + Hex(backup.thirdRecordAddress, 4);
    // With both parts it reads "the record at 0x.... and the page at ...". RestoreCommand returns
    // before asking when neither part differs.
    if (record && page) what += " and ";
    if (page) what += "the page at " + Hex(backup.configBase, 4) + " (through the boot loader)";
    return "Put back " + what + " from the backup of " + backup.takenAt + " on the controller at " + path +
           "? [y/N] ";
}

std::string AlreadyRestoredText() { return "The controller already holds this backup; nothing to write\n"; }
std::string RestoringText() { return "Restoring Backup..."; }
std::string RestoredText() { return "Backup Restored"; }
std::string RestoreFailedText() { return "Error Restoring Backup"; }

}  // namespace qs::cli
