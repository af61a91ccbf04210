#include "apps/recoverer-cli/drives_command.h"

#include <cstdio>

#include "apps/recoverer-cli/json_text.h"
#include "platform/drive_list.h"

int RunDrives(bool json) {
  const std::vector<TXDriveEntry> drives = ListDrives();
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < drives.size(); ++i) {
      const TXDriveEntry& d = drives[i];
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
  std::printf("%-16s %12s  %-9s %-8s %-16s %s\n", "DEVICE", "SIZE", "REMOVABLE", "FS", "LABEL",
              "MODEL");
  for (const TXDriveEntry& d : drives) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f GB", static_cast<double>(d.SizeBytes) / 1e9);
    std::printf("%-16s %12s  %-9s %-8s %-16s %s %s\n", d.DevicePath.c_str(),
                d.SizeBytes ? size : "no medium", d.Removable ? "yes" : "no",
                d.FileSystemName.empty() ? "-" : d.FileSystemName.c_str(),
                d.Label.empty() ? "-" : d.Label.c_str(), d.Vendor.c_str(), d.Model.c_str());
  }
  return 0;
}
