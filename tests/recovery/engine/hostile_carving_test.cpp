// Cards built to make carving cost more than the card holds: the scan's work
// and what it keeps stay in proportion to the card, and real files among the
// hostile data are still found.
#include <gtest/gtest.h>

#include <numeric>

#include "recovery/disk/disk_stream.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/fault_device.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/hostile_cards.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

constexpr int64_t kWindow = 65536;

// A drive over bytes in memory that counts its window reads.
class CountingDrive : public TXCustomDiskIO {
 public:
  explicit CountingDrive(const std::vector<uint8_t>& bytes) {
    auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
    Device = device.get();
    DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
    Stream_ = std::make_unique<TXBufDiskStream>("/dev/counted", std::move(device), DiskInfo, kWindow);
  }
  TXFaultDevice* Device;
};

int64_t CarvedBytes(const TXDRFileCollection& files) {
  int64_t total = 0;
  for (const auto& f : files) total += f->Size();
  return total;
}

class HostileCarving : public ::testing::Test {
 protected:
  void Scan(const std::vector<uint8_t>& card) {
    WriteFileBytes(Dir_ / "card.bin", card);
    Rig.ScanImage(Dir_ / "card.bin");
    ASSERT_EQ(Rig.Data().ScanResult.Code, 0);
  }
  // Scans through a drive whose reads are counted; returns the reads.
  int ScanCounted(const std::vector<uint8_t>& card) {
    CountingDrive drive(card);
    TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
    gear.Data->Source = &drive;
    auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
    command->Gear = &gear;
    gear.ExecuteCommand(*command);
    Rig.Loop.Run();
    gear.Data->Source = nullptr;
    EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
    return drive.Device->ReadCount();
  }
  TempDir Dir_;
  EngineRig Rig;
};

TEST_F(HostileCarving, PictureStartsThatNeverEndAreReadAboutOnce) {
  for (size_t mib : {1, 2}) {
    const std::vector<uint8_t> card = BuildHostileCard(HostileClaim::JpegWithoutEnd, mib << 20);
    const int reads = ScanCounted(card);
    const int windows = static_cast<int>(card.size() / kWindow);
    EXPECT_EQ(Rig.Data().Files.Count(), 0u);
    // Each candidate used to search to the end of the card on its own.
    EXPECT_LE(reads, 3 * windows) << mib << " MiB";
  }
}

TEST_F(HostileCarving, RecordRunsOverTheWholeCardAreReadAboutOnce) {
  for (HostileClaim claim : {HostileClaim::BoxChain, HostileClaim::PacketRun}) {
    const std::vector<uint8_t> card = BuildHostileCard(claim, 2 << 20);
    const int reads = ScanCounted(card);
    const int windows = static_cast<int>(card.size() / kWindow);
    // The run from the first sector; later sector starts lie on it.
    ASSERT_EQ(Rig.Data().Files.Count(), 1u) << static_cast<int>(claim);
    EXPECT_GE(Rig.Data().Files[0].Size(), static_cast<int64_t>(card.size()) - 192) << static_cast<int>(claim);
    // One pass for the scan and one for the run.
    EXPECT_LE(reads, 3 * windows) << static_cast<int>(claim);
  }
}

TEST_F(HostileCarving, AMovieWhoseMdatClaimsMoreThanTheCardIsNoFile) {
  Scan(BuildHostileCard(HostileClaim::QuickTime, 512 << 10));
  EXPECT_EQ(Rig.Data().Files.Count(), 0u);
}

TEST_F(HostileCarving, HeadersClaimingGigabytesKeepNoMoreThanTheCard) {
  const size_t size = 512 << 10;
  for (HostileClaim claim : {HostileClaim::Riff, HostileClaim::Tiff, HostileClaim::Mrw}) {
    Scan(BuildHostileCard(claim, size));
    EXPECT_GE(Rig.Data().Files.Count(), 1u) << static_cast<int>(claim) << ": the first claim is a file";
    EXPECT_LE(Rig.Data().Files.Count(), 4u) << static_cast<int>(claim);
    EXPECT_LE(CarvedBytes(Rig.Data().Files), 4 * static_cast<int64_t>(size)) << static_cast<int>(claim);
  }
}

TEST_F(HostileCarving, RealFilesBesideAndInsideStaleClaimsAreKept) {
  // A stale header claiming 4 GiB, then real movies and a photo in its space.
  std::vector<uint8_t> stale = BuildHostileCard(HostileClaim::Riff, 512);
  const std::vector<uint8_t> avi = BuildRiff("AVI ", 30000), second = BuildRiff("AVI ", 12000);
  const std::vector<uint8_t> photo = BuildJpeg({.Width = 64, .Height = 48, .Seed = 3});
  ImageLayout card(1 << 20, 21);
  card.Place(4096, stale).Place(65536, avi).Place(131072, second).Place(262144, photo);
  Scan(card.Bytes());
  std::vector<std::string> names;
  for (const auto& f : Rig.Data().Files) names.push_back(f->Name + "@" + std::to_string(f->Extents[0].Start));
  EXPECT_EQ(names, (std::vector<std::string>{"000001.avi@4096", "000002.avi@65536", "000003.avi@131072",
                                             "000004.jpg@262144"}));
  const TXDRFileItem* real = Rig.Named("000002.avi");
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->Size(), static_cast<int64_t>(avi.size()));
}

TEST_F(HostileCarving, AProgressivePictureClaimingGigapixelsFailsItsCheck) {
  const std::vector<uint8_t> giant = BuildGiantProgressiveJpeg();
  const std::vector<uint8_t> real = BuildJpeg({.Width = 640, .Height = 480, .Progressive = true});
  ImageLayout card(4 << 20, 22);
  card.Place(0, giant).Place(2 << 20, real);
  Scan(card.Bytes());
  ASSERT_EQ(Rig.Data().Files.Count(), 1u);
  EXPECT_EQ(Rig.Data().Files[0].Extents[0].Start, 2 << 20);
  EXPECT_EQ(Rig.Data().Files[0].PictureSize, (TXSize{640, 480}));
}

}  // namespace
