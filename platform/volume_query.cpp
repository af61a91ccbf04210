/*
 * Collects what can be learned about a block device: its size, sector size and first sector; its
 * file-system type, version, label and serial; and, when it is mounted, the block size,
 * name-length limit and free space. QueryVolume opens the device itself for the ioctls and the
 * read. It leaves the file-system fields to ProbeFileSystem, which opens the path again through
 * libblkid, and finds the mount point by matching the device number in /proc/self/mountinfo.
 * QueryDriveGeometry is a separate query that reads heads and sectors per track and derives a
 * cylinder count from them.
 */
#include "platform/volume_query.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Closes Value when the scope ends, so each early return below releases the device.
struct Fd {
  int Value;
  ~Fd() {
    if (Value >= 0) ::close(Value);
  }
};

// "ABCD-1234" (FAT, exFAT) or 16 hex digits (NTFS): the low 32 bits of the id.
std::optional<uint32_t> SerialOfUuid(const std::string& uuid) {
  std::string hex;
  for (char c : uuid)
    if (c != '-') hex += c;
  // "ABCD-1234" becomes 0xABCD1234, and an NTFS "0123456789ABCDEF" keeps only its low half,
  // 0x89ABCDEF. An empty, odd-length, non-hex or over-16-digit id gives no serial.
  if (hex.empty() || hex.size() > 16 || hex.size() % 2 != 0) return std::nullopt;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<uint32_t>(std::stoull(hex, nullptr, 16) & 0xFFFFFFFFu);
}

// The mount point of the device `rdev`, from the kernel's mount table.
std::string MountPointOf(dev_t rdev) {
  std::ifstream in("/proc/self/mountinfo");
  // The third mountinfo field is "major:minor", so the device number is written the same way, e.g.
  // "8:17".
  const std::string want = std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint;
    fields >> id >> parent >> devno >> root >> mountPoint;
    // The first matching line wins, so a device mounted in several places yields only that one
    // mount point.
    if (devno != want) continue;
    // Octal escapes (\040 for a blank) as the kernel writes them.
    std::string decoded;
    for (size_t i = 0; i < mountPoint.size(); ++i) {
      // A backslash takes the next three characters as octal, so "/media/my\040card" becomes
      // "/media/my card".
      if (mountPoint[i] == '\\' && i + 3 < mountPoint.size()) {
        decoded += static_cast<char>(std::stoi(mountPoint.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        decoded += mountPoint[i];
      }
    }
    return decoded;
  }
  return {};
}

}  // namespace

std::string FileSystemNameOf(const std::string& type, const std::string& version) {
  // blkid reports FAT12, FAT16 and FAT32 all as "vfat", so only the version tells FAT32 from the
  // plain "FAT" of the others. Unlisted types pass through unchanged.
  if (type == "vfat") return version == "FAT32" ? "FAT32" : "FAT";
  if (type == "exfat") return "exFAT";
  if (type == "ntfs") return "NTFS";
  if (type == "iso9660") return "CDFS";
  if (type == "hfs" || type == "hfsplus") return "HFS";
  return type;
}

TXProbeResult ProbeFileSystem(const std::string& devicePath) {
  TXProbeResult r;
  std::unique_ptr<std::remove_pointer_t<blkid_probe>, decltype(&blkid_free_probe)> probe(
      blkid_new_probe_from_filename(devicePath.c_str()), &blkid_free_probe);
  if (!probe) return r;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(
      probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID | BLKID_SUBLKS_VERSION);
  // Any result but 0 (nothing found, an ambiguous device or an error) leaves every field of r at
  // its default.
  if (blkid_do_safeprobe(probe.get()) != 0) return r;
  auto value = [&](const char* name) -> std::string {
    const char* v = nullptr;
    size_t len = 0;
    // A missing value yields "", and an empty UUID then gives no serial.
    if (blkid_probe_lookup_value(probe.get(), name, &v, &len) != 0 || !v) return {};
    return std::string(v);  // NUL-terminated
  };
  r.Type = value("TYPE");
  r.Version = value("VERSION");
  r.Label = value("LABEL");
  r.Serial = SerialOfUuid(value("UUID"));
  return r;
}

bool QueryVolume(const std::string& devicePath, TXVolumeQuery& out, int& error) {
  // out is reset first, so any field not reached before a failure, or not applicable (such as on
  // an unmounted volume), stays at its default.
  out = TXVolumeQuery{};
  Fd fd{::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.Value < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd.Value, &st) != 0 || !S_ISBLK(st.st_mode)) {
    error = ENOTBLK;
    return false;
  }
  uint64_t bytes = 0;
  int sector = 0;
  if (::ioctl(fd.Value, BLKGETSIZE64, &bytes) != 0) {
    error = errno;
    return false;
  }
  // A failed sector-size query falls back to 512 rather than failing the whole query.
  if (::ioctl(fd.Value, BLKSSZGET, &sector) != 0) sector = 512;
  out.SizeBytes = static_cast<int64_t>(bytes);
  out.SectorSize = static_cast<uint32_t>(sector);
  // Size and sector size are stored before this check, so a caller that gets the ENOMEDIUM failure
  // still sees SectorSize.
  if (bytes == 0) {
    error = ENOMEDIUM;
    return false;
  }
  // A short or failed read of the first sector is not an error; BootSector is zero-filled instead.
  if (::pread(fd.Value, out.BootSector.data(), out.BootSector.size(), 0) !=
      static_cast<ssize_t>(out.BootSector.size()))
    out.BootSector.fill(0);

  const TXProbeResult probe = ProbeFileSystem(devicePath);
  out.FileSystemType = probe.Type;
  out.FileSystemVersion = probe.Version;
  out.Label = probe.Label;
  out.Serial = probe.Serial;

  out.MountPoint = MountPointOf(st.st_rdev);
  struct statvfs vfs {};
  if (!out.MountPoint.empty() && ::statvfs(out.MountPoint.c_str(), &vfs) == 0) {
    // f_frsize, when set, is the unit f_bavail counts in. Free bytes are the available blocks
    // times that unit, e.g. 1000 blocks of 4096 bytes give 4,096,000.
    out.BlockSize = static_cast<uint32_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    out.MaxNameLength = static_cast<uint32_t>(vfs.f_namemax);
    out.FreeBlocks = static_cast<int64_t>(vfs.f_bavail);
    out.FreeBytes = out.FreeBlocks * out.BlockSize;
  }
  error = 0;
  return true;
}

bool QueryDriveGeometry(const std::string& devicePath, TXDriveGeometry& out, int& error) {
  out = TXDriveGeometry{};
  Fd fd{::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.Value < 0) {
    error = errno;
    return false;
  }
  struct hd_geometry geo {};
  uint64_t bytes = 0;
  int sector = 0;
  if (::ioctl(fd.Value, HDIO_GETGEO, &geo) != 0 || ::ioctl(fd.Value, BLKGETSIZE64, &bytes) != 0 ||
      ::ioctl(fd.Value, BLKSSZGET, &sector) != 0) {
    error = errno;
    return false;
  }
  // Zero heads or sectors per track would divide by zero below, so such a geometry is refused with
  // EINVAL.
  if (geo.heads == 0 || geo.sectors == 0 || sector <= 0) {
    error = EINVAL;
    return false;
  }
  out.TracksPerCylinder = geo.heads;
  out.SectorsPerTrack = geo.sectors;
  out.BytesPerSector = static_cast<uint32_t>(sector);
  // Only whole cylinders of heads x sectors x sector bytes are counted. With 255 x 63 x 512 =
  // 8,225,280 bytes each, 16,000,000,000 bytes give 1945, and the remainder is dropped.
  out.Cylinders = static_cast<int64_t>(bytes / (uint64_t{geo.heads} * geo.sectors * sector));
  error = 0;
  return true;
}
