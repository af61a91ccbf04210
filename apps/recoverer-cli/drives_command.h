// `recoverer-cli drives`: the drives a scan can read.
#pragma once

#include <cstdint>
#include <string>

struct TXDriveEntry;

// Prints the drive list as a table or JSON; the process exit status.
int RunDrives(bool json);

// A drive's size in binary units as file managers show them ("64 MB",
// "7.5 GB", "30 GB"); "no medium" for 0.
std::string DriveSizeText(int64_t bytes);
// The model, after the vendor when that is a name rather than a number.
std::string DriveModelText(const TXDriveEntry& drive);
