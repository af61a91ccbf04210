/*
 * Fills a disk information record from a Linux volume query or from drive geometry, and writes it
 * to a small XML text and reads it back. ReadVolumeInfo takes the sector and cluster sizes from
 * the boot sector through ClusterGeometryOfBootSector and falls back to the statvfs block size.
 * ReadDriveGeometry maps tracks to clusters. DiskInfoToXml escapes the text fields, and
 * DiskInfoFromXml reverses this with Element, Unescape and Number, each of which yields empty or
 * zero for missing or malformed input.
 */
#include "recovery/disk/disk_info.h"

#include <charconv>
#include <string_view>

#include "core/streams/byte_order.h"
#include "platform/volume_query.h"

namespace {

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Replaces the five XML special characters with entities; Unescape reverses exactly these five.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view s) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  // An ampersand that starts none of the five entities is copied unchanged.
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&') {
      for (const auto& [entity, c] : entities) {
        if (s.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

// The text between the first opening tag and the first closing tag after it.
std::string_view Element(std::string_view text, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const size_t start = text.find(open);
  // A missing opening or closing tag gives an empty view.
  if (start == std::string_view::npos) return {};
  const size_t from = start + open.size();
  const size_t end = text.find(close, from);
  if (end == std::string_view::npos) return {};
  return text.substr(from, end - from);
}

template <typename T>
T Number(std::string_view s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Leftover characters, a sign on an unsigned type, or an out-of-range value give T{}: "12a" and
  // "-1" both read as 0, and so does an empty view.
  return ec == std::errc() && end == s.data() + s.size() ? value : T{};
}

}  // namespace

bool ClusterGeometryOfBootSector(const uint8_t* b, const std::string& fileSystemName,
                                 int32_t& bytesPerSector, int32_t& sectorsPerCluster) {
  uint32_t bps = 0, spc = 0;
  if (fileSystemName == "exFAT") {
    // exFAT stores both sizes as shifts at offsets 108 and 109. The sector shift must be 9 through
    // 12 (512 to 4096 bytes) and the cluster at most 2^25 bytes, so shift 9 allows up to 2^16
    // sectors per cluster.
    if (b[108] < 9 || b[108] > 12 || b[109] > 25 - b[108]) return false;
    bps = 1u << b[108];
    spc = 1u << b[109];
  } else if (fileSystemName == "FAT" || fileSystemName == "FAT32" || fileSystemName == "NTFS") {
    // FAT and NTFS keep bytes per sector at offset 11, read with Le16, and sectors per cluster at
    // offset 13; a zero count fails IsPowerOfTwo.
    bps = Le16(b + 11);
    spc = b[13];
    if (bps < 512 || bps > 4096 || !IsPowerOfTwo(bps) || !IsPowerOfTwo(spc)) return false;
  } else {
    return false;
  }
  bytesPerSector = static_cast<int32_t>(bps);
  sectorsPerCluster = static_cast<int32_t>(spc);
  return true;
}

bool TXDiskInfoRecord::ReadVolumeInfo(const std::string& root) {
  Clear();
  RootPath = root;
  TXVolumeQuery q;
  int error = 0;
  if (!QueryVolume(root, q, error)) return false;
  // An unprobed volume leaves the name empty, which makes the boot sector check below fail.
  FileSystemName = q.FileSystemType.empty()
                       ? std::string()
                       : FileSystemNameOf(q.FileSystemType, q.FileSystemVersion);
  VolumeName = q.Label;
  VolumeSerial = q.Serial.value_or(0);
  SectorSize = static_cast<int32_t>(q.SectorSize);
  int32_t bps = 0, spc = 0;
  // Sizes from the boot sector replace the kernel's logical sector size. An unreadable boot sector
  // is all zeros and fails both checks.
  if (ClusterGeometryOfBootSector(q.BootSector.data(), FileSystemName, bps, spc)) {
    SectorSize = bps;
    SectorsPerCluster = spc;
  } else if (q.BlockSize != 0 && SectorSize != 0) {
    // A 4096-byte block over 512-byte sectors gives 8.
    SectorsPerCluster = static_cast<int32_t>(q.BlockSize / static_cast<uint32_t>(SectorSize));
  }
  ClusterSize = SectorSize * SectorsPerCluster;
  TotalBytes = Size = q.SizeBytes;
  FreeBytes = q.FreeBytes;
  // Without a cluster size, the cluster counts are left as Clear set them.
  if (ClusterSize != 0) {
    TotalClusters = TotalBytes / ClusterSize;
    FreeClusters = FreeBytes / ClusterSize;
  }
  // The statvfs limit comes first; a recognised file system without a mount falls back to 255, and
  // an unknown one to 0.
  MaxComponentLength = q.MaxNameLength != 0 ? q.MaxNameLength : FileSystemName.empty() ? 0 : 255;
  return true;
}

bool TXDiskInfoRecord::ReadDriveGeometry(const std::string& devicePath) {
  TXDriveGeometry g;
  int error = 0;
  if (!QueryDriveGeometry(devicePath, g, error)) return false;
  SectorSize = static_cast<int32_t>(g.BytesPerSector);
  // Geometry has no clusters, so one track stands for a cluster and ClusterSize becomes the bytes
  // per track.
  SectorsPerCluster = static_cast<int32_t>(g.SectorsPerTrack);
  ClusterSize = SectorSize * SectorsPerCluster;
  // For 1000 cylinders, 255 tracks, 63 sectors and 512 bytes, this gives 255000 clusters of 32256
  // bytes.
  TotalClusters = g.Cylinders * g.TracksPerCylinder;
  TotalBytes = Size = TotalClusters * ClusterSize;
  return true;
}

std::string TXDiskInfoRecord::DiskInfoToXml() const {
  auto element = [](std::string_view name, const std::string& value) {
    return "<" + std::string(name) + ">" + value + "</" + std::string(name) + ">";
  };
  // Sizes are written unsigned to match how DiskInfoFromXml parses them.
  return "<xml>\r\n" + element("volume_serial", std::to_string(VolumeSerial)) +
         element("volume_max_length", std::to_string(MaxComponentLength)) +
         element("volume_name", Escape(VolumeName)) +
         element("file_system", Escape(FileSystemName)) +
         element("sector_size", std::to_string(static_cast<uint32_t>(SectorSize))) +
         element("cluster_size", std::to_string(static_cast<uint32_t>(ClusterSize))) +
         element("total_clusters", std::to_string(TotalClusters)) +
         element("free_clusters", std::to_string(FreeClusters)) + "\r\n</xml>";
}

void TXDiskInfoRecord::DiskInfoFromXml(const std::string& text) {
  Clear();
  // A missing or malformed element reads as 0 or as an empty string.
  VolumeSerial = Number<uint32_t>(Element(text, "volume_serial"));
  MaxComponentLength = Number<uint32_t>(Element(text, "volume_max_length"));
  VolumeName = Unescape(Element(text, "volume_name"));
  FileSystemName = Unescape(Element(text, "file_system"));
  // Sizes above 2^31 - 1 cannot be real sector or cluster sizes; they read as unknown.
  const uint32_t sector = Number<uint32_t>(Element(text, "sector_size"));
  const uint32_t cluster = Number<uint32_t>(Element(text, "cluster_size"));
  SectorSize = sector > INT32_MAX ? 0 : static_cast<int32_t>(sector);
  ClusterSize = cluster > INT32_MAX ? 0 : static_cast<int32_t>(cluster);
  TotalClusters = Number<int64_t>(Element(text, "total_clusters"));
  FreeClusters = Number<int64_t>(Element(text, "free_clusters"));
  // A sector size of 512 and a cluster size of 4096 give 8; a zero sector size leaves
  // SectorsPerCluster as Clear set it.
  if (SectorSize != 0) SectorsPerCluster = ClusterSize / SectorSize;
  // A hostile trailer must not overflow the sizes; an impossible product reads as 0.
  if (__builtin_mul_overflow(TotalClusters, int64_t{ClusterSize}, &TotalBytes)) TotalBytes = 0;
  Size = TotalBytes;
  // The free byte count follows the same rule.
  if (__builtin_mul_overflow(FreeClusters, int64_t{ClusterSize}, &FreeBytes)) FreeBytes = 0;
}
