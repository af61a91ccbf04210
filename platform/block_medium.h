// Which physical medium a block device or a path lives on.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

// The device number of the block device at `path`; nullopt for anything else.
std::optional<dev_t> BlockDeviceNumber(const std::string& path);

// The whole disks under a block device: itself when it is a disk, its disk when
// it is a partition, and for a device built on others (device mapper, RAID)
// the disks beneath them. Read from sysfs; empty for an unknown device.
std::set<dev_t> WholeDisksOf(dev_t device);

// True when a file at `path` (which need not exist yet) would be stored on the
// medium of the block device `devicePath`: the device itself, one of its
// partitions, its disk or another partition of that disk. False when either
// side is not on a block device (a card image file, a pseudo file system).
bool IsOnMediumOf(const std::string& path, const std::string& devicePath);
