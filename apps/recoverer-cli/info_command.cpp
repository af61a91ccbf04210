/*
 * Prints what a card or image holds: size and geometry from the disk IO, exFAT details when the
 * file system is exFAT, the partition table, and an image file's trailer. It ends with a count of
 * signature hits at every 512-byte step and the time the search took. A read error that throws
 * stops it with status 2; an error recorded without throwing is shown on a last line and the
 * status stays 0.
 */
#include "apps/recoverer-cli/info_command.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "apps/recoverer-cli/cli_errors.h"
#include "apps/recoverer-cli/source_kind.h"
#include "platform/partition_table.h"
#include "platform/volume_query.h"
#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/exfat.h"
#include "recovery/disk/search.h"
#include "recovery/disk/stream_io.h"
#include "recovery/formats/signatures.h"

namespace {

std::string Mebibytes(int64_t bytes) {
  char buf[32];
  // For example, 8053063680 bytes shows as 7680.0 MiB.
  std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

void PrintPartitions(const TXPartitionTable& table) {
  if (!table.Found()) {
    std::printf("Partitions:     none (read as one volume)\n");
    return;
  }
  // dos and gpt get their usual names, and any other scheme is printed as given.
  const char* scheme = table.Scheme == "dos" ? "MBR" : table.Scheme == "gpt" ? "GPT" : table.Scheme.c_str();
  if (!table.Trusted()) {
    std::printf("Partitions:     %s table not trusted: %s (read as one volume)\n", scheme, table.Problem.c_str());
    return;
  }
  std::printf("Partitions:     %s, %zu\n", scheme, table.Partitions.size());
  std::printf("  %3s %14s %14s %12s  %-8s %s\n", "#", "START", "SIZE", "", "FS", "LABEL");
  for (const TXPartition& p : table.Partitions)
    std::printf("  %3d %14lld %14lld %12s  %-8s %s\n", p.Number, static_cast<long long>(p.Start),
                static_cast<long long>(p.Size), Mebibytes(p.Size).c_str(),
                p.FileSystemType.empty() ? "-" : FileSystemNameOf(p.FileSystemType, p.FileSystemVersion).c_str(),
                p.Label.empty() ? "-" : p.Label.c_str());
}

// What the exFAT boot region, FAT and bitmap say; a line that says so when they are unusable.
void PrintExFat(TXStream& stream) {
  TXExFAT volume;
  if (!volume.Load(stream)) {
    std::printf("exFAT:          no usable boot region\n");
    return;
  }
  const TXExFatGeometry& g = volume.Geometry();
  std::printf("exFAT:          %u-byte sectors, %lld-byte clusters, %u clusters", g.BytesPerSector,
              static_cast<long long>(g.ClusterSize()), volume.ClusterCount());
  // The usable count can be below the declared one when the boot region claims more clusters than
  // the source holds.
  if (volume.ClusterCount() != g.ClusterCount) std::printf(" (%u declared, beyond the source)", g.ClusterCount);
  if (volume.HasBitmap())
    std::printf(", %llu free\n", static_cast<unsigned long long>(volume.FreeClusters()));
  else
    std::printf(", no allocation bitmap\n");
  std::printf("  FAT at sector %u (%u sectors, %u FAT%s), heap at sector %u, root at cluster %u\n", g.FatOffset,
              g.FatLength, g.NumberOfFats, g.NumberOfFats == 1 ? "" : "s", g.ClusterHeapOffset, g.RootCluster);
  std::printf("  bitmap at cluster %u, up-case table at cluster %u\n", volume.BitmapCluster(), volume.UpcaseCluster());
  // The serial's high and low 16 bits print as two halves, so 0x1234ABCD shows as 1234-ABCD.
  std::printf("  label \"%s\", serial %04X-%04X, boot region: %s\n", volume.Label().c_str(), g.VolumeSerial >> 16,
              g.VolumeSerial & 0xFFFF, g.FromBackup ? "backup (main one damaged)" : "main");
}

}  // namespace

int RunInfo(const std::string& source) {
  if (!CheckSourceKind(source)) return 2;
  // A device path opens the volume, anything else a card image file.
  const bool device = IsBlockDevice(source);
  std::unique_ptr<TXCustomDiskIO> io;
  // Block devices and image files use different IO classes, chosen once here; the image-only
  // trailer check below depends on this choice.
  if (device)
    io = std::make_unique<TXDiskIO>();
  else
    io = std::make_unique<TXFileDiskIO>();
  ClearError();
  // As in a scan: a card that is pulled out stops the work.
  SetErrorPolicy({errCancelled, errDeviceMissing});
  if (!io->Open(source, kModeRead)) {
    PrintRecordedError(source, GetError());
    return 2;
  }
  const TXDiskInfoRecord& info = io->DiskInfo;
  std::printf("Source:         %s (%s)\n", source.c_str(), device ? "block device" : "card image file");
  std::printf("Size:           %lld bytes (%s)\n", static_cast<long long>(info.Size),
              Mebibytes(info.Size).c_str());
  std::printf("Total bytes:    %lld\n", static_cast<long long>(info.TotalBytes));
  std::printf("Sector size:    %d\n", info.SectorSize);
  std::printf("Cluster size:   %d\n", info.ClusterSize);
  std::printf("File system:    %s (kind %s)\n",
              info.FileSystemName.empty() ? "-" : info.FileSystemName.c_str(),
              FileSystemKindName(io->FileSystemKind));
  std::printf("Volume name:    %s\n", info.VolumeName.empty() ? "-" : info.VolumeName.c_str());
  std::printf("Volume serial:  %04X-%04X\n", info.VolumeSerial >> 16, info.VolumeSerial & 0xFFFF);
  if (io->FileSystemKind == fsExFAT) {
    // Errors raised while reading exFAT structures arrive as EXError, with the details in the
    // recorded error.
    try {
      PrintExFat(*io->GetStream());
    } catch (const EXError&) {
      PrintRecordedError(source, GetError());
      return 2;
    }
  }
  PrintPartitions(ReadPartitionTable(source, io->GetStream()->GetSize()));
  if (!device) {
    // The cast holds because a non-device source was opened with TXFileDiskIO.
    const auto* file = static_cast<const TXFileDiskIO*>(io.get());
    if (file->TrailerOffset() >= 0)
      std::printf("Image trailer:  found at %lld\n", static_cast<long long>(file->TrailerOffset()));
    else
      std::printf("Image trailer:  none (plain dump)\n");
  }

  // Every sector start, as the deep scan looks at them.
  const TXPatternList patterns = AllSignaturePatterns();
  const std::vector<uint8_t> offsets = AllSignatureOffsets();
  std::array<int64_t, kSignatureGroupCount> hits{};
  TXSearch search(io->GetStream());
  // end is the last byte, so the search covers the whole stream. FindAny returns a negative value
  // when there are no more matches; otherwise it puts the matching group in index, and the next
  // search resumes one byte after the hit.
  const int64_t end = io->GetStream()->GetSize() - 1;
  const auto began = std::chrono::steady_clock::now();
  try {
    int index = -1;
    for (int64_t at = search.FindAny(patterns, offsets, index, 512, 0, end, 0); at >= 0;
         at = search.FindAny(patterns, offsets, index, 512, 0, end, at + 1))
      ++hits[static_cast<size_t>(index)];
  } catch (const EXError& e) {
    PrintRecordedError(source, GetError());
    return 2;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::printf("Signature hits at 512-byte steps:\n");
  for (int g = 0; g < kSignatureGroupCount; ++g) {
    const TXSignatureGroup& group = SignatureGroups()[static_cast<size_t>(g)];
    std::printf("  %2d  %-20.*s %lld\n", g, static_cast<int>(group.Label.size()),
                group.Label.data(), static_cast<long long>(hits[static_cast<size_t>(g)]));
  }
  // The speed is info.Size in decimal megabytes over the elapsed seconds, and 0 when no time was
  // measured.
  std::printf("Searched %s in %.2f s (%.0f MB/s)\n", Mebibytes(info.Size).c_str(), seconds,
              seconds > 0 ? static_cast<double>(info.Size) / 1e6 / seconds : 0.0);
  const int32_t code = GetErrorCode();
  // A nonzero code here means a read problem was recorded but did not abort the search.
  if (code != 0) std::printf("Read problems:  %s\n", ReasonOf(GetError()).c_str());
  return 0;
}
