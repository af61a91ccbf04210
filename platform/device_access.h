// Drives this user may not open are asked of the desktop's disk service (UDisks2),
// once per drive and run.
#pragma once

#include "platform/udisks_client.h"

// Installs the fallback for every device open; once, at start-up, before any
// drive is opened. A drive is opened several times in one run (partition
// table, scan, restore checks): the user meets the password prompt once, and
// a refusal is not asked again.
void InstallUDisksDeviceAccess();

// The service's last answer, without its descriptor: Error 0 and no Reason
// while it was never asked.
TXUDisksAnswer LastUDisksAnswer();
