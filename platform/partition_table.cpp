/*
 * Reads a card's or image's partition table through libblkid and checks it before trusting it.
 * ReadPartitionTable opens the device through OpenDeviceDescriptor, converts libblkid's 512-byte
 * units to bytes and skips extended containers. It then runs CheckPartitionLayout. Only when no
 * problem was found does it probe each partition's file system, through the same descriptor and
 * limited to that partition's byte range.
 */
#include "platform/partition_table.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/block_device.h"

namespace {

using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, decltype(&blkid_free_probe)>;

// Owns the descriptor and closes it on every return path of ReadPartitionTable; a negative value
// is never closed.
struct Fd {
  int Value;
  ~Fd() {
    if (Value >= 0) ::close(Value);
  }
};

// The file system libblkid finds in [start, start + size) of `fd`.
void ProbeFileSystem(int fd, TXPartition& p) {
  // The probe is limited to this partition's byte range, so the superblock it finds belongs to the
  // partition and not to the whole card.
  Probe probe(blkid_new_probe(), &blkid_free_probe);
  if (!probe || blkid_probe_set_device(probe.get(), fd, p.Start, p.Size) != 0) return;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  // Any nonzero result (nothing found, an ambiguous result or an error) leaves the type, version
  // and label empty.
  if (blkid_do_safeprobe(probe.get()) != 0) return;
  // A value libblkid did not report becomes an empty string rather than an error.
  auto value = [&](const char* name) -> std::string {
    const char* v = nullptr;
    if (blkid_probe_lookup_value(probe.get(), name, &v, nullptr) != 0 || v == nullptr) return {};
    return v;
  };
  p.FileSystemType = value("TYPE");
  p.FileSystemVersion = value("VERSION");
  p.Label = value("LABEL");
}

}  // namespace

std::string CheckPartitionLayout(std::vector<TXPartition>& partitions, int64_t deviceSize) {
  // Sorting by start, with the number breaking ties, makes overlaps detectable by comparing
  // neighbours only.
  std::sort(partitions.begin(), partitions.end(), [](const TXPartition& a, const TXPartition& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.Number < b.Number;
  });
  for (size_t i = 0; i < partitions.size(); ++i) {
    const TXPartition& p = partitions[i];
    const std::string name = "partition " + std::to_string(p.Number);
    if (p.Size <= 0) return name + " is empty";
    if (p.Start <= 0) return name + " covers the partition table";
    // The size is compared with the room left, not added to the start, so huge values cannot
    // overflow; for example a device of 1000, start 600 and size 500 gives 500 > 400, which means
    // it leaves the device.
    if (p.Start > deviceSize || p.Size > deviceSize - p.Start) return name + " leaves the device";
    // The previous entry already passed the bound check, so its end is at most deviceSize; for
    // example an end of 3145728 past a start of 2097152 reports an overlap.
    if (i > 0 && partitions[i - 1].Start + partitions[i - 1].Size > p.Start)
      return "partitions " + std::to_string(partitions[i - 1].Number) + " and " + std::to_string(p.Number) +
             " overlap";
  }
  return {};
}

TXPartitionTable ReadPartitionTable(const std::string& path, int64_t size) {
  TXPartitionTable table;
  if (size <= 0) return table;
  // A card this user may not open is read through the descriptor the disk service hands out.
  int error = 0;
  // The descriptor stays open for the whole read so the later file-system probes reuse it.
  Fd fd{OpenDeviceDescriptor(path, error)};
  if (fd.Value < 0) return table;
  Probe probe(blkid_new_probe(), &blkid_free_probe);
  if (!probe || blkid_probe_set_device(probe.get(), fd.Value, 0, size) != 0) return table;
  blkid_partlist list = blkid_probe_get_partitions(probe.get());
  if (list == nullptr) return table;
  blkid_parttable root = blkid_partlist_get_table(list);
  if (root == nullptr) return table;
  const char* scheme = blkid_parttable_get_type(root);
  const int count = blkid_partlist_numof_partitions(list);
  // exFAT and NTFS boot sectors end in 55 AA as an MBR does: libblkid reports
  // them as an empty "dos" table, which is a volume, not a table.
  if (count <= 0 && scheme != nullptr && std::string_view(scheme) == "dos") return table;
  // A table whose type libblkid leaves empty still counts as found, so "unknown" keeps Found()
  // true.
  table.Scheme = scheme != nullptr && *scheme != '\0' ? scheme : "unknown";
  for (int i = 0; i < count; ++i) {
    blkid_partition part = blkid_partlist_get_partition(list, i);
    if (part == nullptr || blkid_partition_is_extended(part)) continue;
    TXPartition p;
    p.Number = blkid_partition_get_partno(part);
    // libblkid counts in 512-byte units whatever the sector size.
    const blkid_loff_t start = blkid_partition_get_start(part), length = blkid_partition_get_size(part);
    // The check comes before multiplying by 512, which could otherwise overflow int64_t. The
    // partition is left out and the loop goes on, and a later bad entry overwrites this message.
    if (start < 0 || length < 0 || start > INT64_MAX / 512 || length > INT64_MAX / 512) {
      table.Problem = "partition " + std::to_string(p.Number) + " leaves the device";
      continue;
    }
    p.Start = start * 512;
    p.Size = length * 512;
    table.Partitions.push_back(p);
  }
  // A problem found during conversion skips both the layout check and all file-system probing.
  if (table.Problem.empty()) table.Problem = CheckPartitionLayout(table.Partitions, size);
  if (table.Problem.empty())
    for (TXPartition& p : table.Partitions) ProbeFileSystem(fd.Value, p);
  return table;
}
