/*
 * Lists drives from ListDrives either as a JSON array or as an aligned table, with DriveSizeText
 * and DriveModelText filling the table's size and model columns.
 */
#include "apps/recoverer-cli/drives_command.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "apps/recoverer-cli/json_text.h"
#include "platform/drive_list.h"

std::string DriveSizeText(int64_t bytes) {
  if (bytes <= 0) return "no medium";
  // Sizes use binary units: 8053063680 bytes gives 7680 MB, so 7.5 GB. Below one GB the size is
  // whole megabytes, raised to at least 1 MB, and from 10 GB it is whole gigabytes.
  const double mb = static_cast<double>(bytes) / (1 << 20), gb = mb / 1024;
  char text[32];
  if (gb < 1)
    std::snprintf(text, sizeof text, "%.0f MB", mb < 1 ? 1.0 : mb);
  else if (gb < 10)
    std::snprintf(text, sizeof text, "%.1f GB", gb);
  else
    std::snprintf(text, sizeof text, "%.0f GB", gb);
  return text;
}

std::string DriveModelText(const TXDriveEntry& d) {
  // A vendor that starts with 0x or is all hex digits, such as 0781, is taken as an ID rather than
  // a name and left out. An empty vendor passes the hex test too and also gives no text.
  const bool number = d.Vendor.rfind("0x", 0) == 0 ||
                      d.Vendor.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  std::string text = number ? std::string() : d.Vendor;
  if (!d.Model.empty()) text += (text.empty() ? "" : " ") + d.Model;
  return text.empty() ? "-" : text;
}

int RunDrives(bool json) {
  const std::vector<TXDriveEntry> drives = ListDrives();
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < drives.size(); ++i) {
      const TXDriveEntry& d = drives[i];
      // The comma goes before every element but the first, so with no drives the output is an
      // empty array.
      std::printf("%s\n  {\"device\": %s, \"size\": %lld, \"removable\": %s, \"partition\": %s, "
                  "\"read_only\": %s, \"vendor\": %s, \"model\": %s, \"label\": %s, "
                  "\"file_system\": %s}",
                  i ? "," : "", JsonString(d.DevicePath).c_str(),
                  static_cast<long long>(d.SizeBytes), d.Removable ? "true" : "false",
                  d.IsPartition ? "true" : "false", d.ReadOnly ? "true" : "false",
                  JsonString(d.Vendor).c_str(), JsonString(d.Model).c_str(),
                  JsonString(d.Label).c_str(), JsonString(d.FileSystemName).c_str());
    }
    std::printf("\n]\n");
    return 0;
  }
  std::printf("%-16s %9s  %-9s %-8s %-16s %s\n", "DEVICE", "SIZE", "REMOVABLE", "FS", "LABEL", "MODEL");
  bool unprobed = false;
  for (const TXDriveEntry& d : drives) {
    // Without read access libblkid cannot look at the device.
    const bool unreadable = d.SizeBytes > 0 && d.FileSystemName.empty() && ::access(d.DevicePath.c_str(), R_OK) != 0;
    unprobed = unprobed || unreadable;
    const char* fs = !d.FileSystemName.empty() ? d.FileSystemName.c_str() : unreadable ? "?" : "-";
    std::printf("%-16s %9s  %-9s %-8s %-16s %s\n", d.DevicePath.c_str(), DriveSizeText(d.SizeBytes).c_str(),
                d.Removable ? "yes" : "no", fs, d.Label.empty() ? "-" : d.Label.c_str(), DriveModelText(d).c_str());
  }
  if (unprobed)
    std::printf("?: not known, reading the device is not allowed (recoverer-cli scan needs that too; try sudo)\n");
  return 0;
}
