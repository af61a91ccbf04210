// Reading a card without being root: the desktop's disk service (UDisks2) hands out a
// read-only descriptor after its own password prompt.
#pragma once

#include <string>

#include "platform/udisks_client.h"

// Asks UDisks2 on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another) to open
// `devicePath` for backup; the descriptor, owned by the caller, or -1 with `error` set
// (EACCES when refused, ENOENT when the service or device is unknown).
int OpenForBackup(const std::string& devicePath, int& error);
// Makes every device open that lacks permission ask UDisks2.
void InstallUDisksFallback();
