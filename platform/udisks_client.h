// Reading a card without being root, without Qt: the desktop's disk service (UDisks2)
// hands out a read-only descriptor after its own password prompt (polkit).
#pragma once

#include <string>

// The UDisks2 object path of a block device ("/dev/sdb1" -> ".../block_devices/sdb1").
std::string UDisksBlockObjectPath(const std::string& devicePath);

// What one request for a descriptor came to.
struct TXUDisksAnswer {
  int Fd = -1;  // owned by the caller when >= 0
  // EACCES when the service refused, ENOENT when there is no such service or device.
  int Error = 0;
  // Why there is no descriptor, in the service's or the bus's words.
  std::string Reason;
};

// Asks UDisks2 on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another) to open
// `devicePath` for backup, letting polkit ask for a password; blocks until answered.
TXUDisksAnswer UDisksOpenForBackup(const std::string& devicePath);
