// What quickshifter-cli says about backups: the listing of the backups folder and
// the lines of restore.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "BackupFile.h"

namespace qs::cli {

// One line per backup, oldest first: time, controller, what it holds, file.
std::string FormatBackupListing(const std::filesystem::path& folder, const std::vector<qs::BackupListing>& listing);
// A short name for the controller a backup was taken from (its DeviceInfo, hashed).
std::string ControllerId(const qs::Backup& backup);

std::string BackupKeptMessage(const std::string& where);
std::string DetailMessage(const std::string& detail);
std::string UnusableBackupMessage(const std::string& why);
std::string OtherControllerMessage();
std::string OtherControllerWarning();
std::string RestoreQuestion(const std::string& path, const qs::Backup& backup, bool record, bool page);
std::string AlreadyRestoredText();
std::string RestoringText();
std::string RestoredText();
std::string RestoreFailedText();

}  // namespace qs::cli
