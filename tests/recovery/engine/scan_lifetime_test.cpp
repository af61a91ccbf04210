// Found files against the threads: a scan cancelled while its files wait in the
// queue, a new scan beside the lists that show the old one, the engine closed
// mid-scan, and sizes no drive can have. Run under both sanitizers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/fault_device.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

constexpr int kPictures = 48;
constexpr size_t kSpacing = 64 << 10;

// A card with a small picture every 64 KiB.
std::vector<uint8_t> CardOfPictures() {
  ImageLayout card(kPictures * kSpacing, 5);
  for (int i = 0; i < kPictures; ++i)
    card.Place(static_cast<size_t>(i) * kSpacing,
               BuildJpeg({.Width = 32, .Height = 24, .Seed = static_cast<uint32_t>(i + 1)}));
  return card.Bytes();
}

// A drive that answers every window read late.
class SlowDrive : public TXCustomDiskIO {
 public:
  SlowDrive(std::vector<uint8_t> bytes, int delayMs) {
    auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
    device->DelayReads(delayMs);
    Device = device.get();
    DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
    Stream_ = std::make_unique<TXBufDiskStream>("/dev/slow", std::move(device), DiskInfo, 65536);
  }
  TXFaultDevice* Device;
};

void StartScanOf(TXDRWorkerGear& gear, TXCustomDiskIO& drive) {
  gear.Data->Source = &drive;
  auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
  command->Gear = &gear;  // names no drive: scans the source as it is
  gear.ExecuteCommand(*command);
}

void WaitForReads(const TXFaultDevice& device, int reads) {
  while (device.ReadCount() < reads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Holds what the found-files page would: the items the notifications named,
// and reads them and the collection whenever a new file arrives.
class FileList {
 public:
  explicit FileList(EngineRig& rig) : Rig_(rig) {
    rig.Engine->ViewGear().Subscribe(TXDRAddFileAspect::Class, TXHandler(this, &FileList::Added));
  }
  ~FileList() { Rig_.Engine->ViewGear().UnsubscribeObject(this); }

  std::vector<TXRef<TXDRFileItem>> Shown;
  int64_t BytesSeen = 0;

 private:
  void Added(IXNotification& n) {
    Shown.push_back(static_cast<TXDRAddFileAspect*>(n.GetAspect())->Item);
    for (const auto& item : Shown) BytesSeen += item->Extents.Total() + static_cast<int64_t>(item->Name.size());
    for (const auto& item : Rig_.Data().Files) BytesSeen += item->Size();
  }
  EngineRig& Rig_;
};

TEST(ScanLifetime, ACancelledScanAndANewOneLeaveEveryShownFileReadable) {
  SlowDrive drive(CardOfPictures(), 2);
  EngineRig rig;
  FileList list(rig);
  TXDRWorkerGear& gear = rig.Engine->WorkerGear();

  // The first scan posts files while the main thread is busy elsewhere, then is cancelled.
  StartScanOf(gear, drive);
  WaitForReads(*drive.Device, 40);
  gear.DoCancelWork();
  rig.Loop.Run();
  EXPECT_EQ(rig.Data().ScanResult.Code, errCancelled);
  const size_t firstScan = list.Shown.size();
  EXPECT_EQ(rig.Data().Files.Count(), firstScan);

  // The second scan clears the collection while the list still shows the first's files.
  StartScanOf(gear, drive);
  rig.Loop.Run();
  EXPECT_EQ(rig.Data().ScanResult.Code, 0);
  ASSERT_EQ(rig.Data().Files.Count(), static_cast<size_t>(kPictures)) << "only the second scan's files";
  EXPECT_EQ(rig.Data().Files[0].Name, "000001.jpg");
  ASSERT_EQ(list.Shown.size(), firstScan + kPictures);
  for (size_t i = 0; i < firstScan; ++i) {
    EXPECT_EQ(list.Shown[i]->Extents[0].Start, static_cast<int64_t>(i * kSpacing));
    EXPECT_NE(list.Shown[i].get(), &rig.Data().Files[i]) << "a new scan makes new items";
  }
  EXPECT_GT(list.BytesSeen, 0);
  gear.Data->Source = nullptr;
}

TEST(ScanLifetime, ClosingTheEngineMidScanWaitsForTheThreadAndDropsItsFiles) {
  for (int delay : {0, 3}) {
    SlowDrive drive(CardOfPictures(), delay);
    auto rig = std::make_unique<EngineRig>();
    StartScanOf(rig->Engine->WorkerGear(), drive);
    WaitForReads(*drive.Device, 8);
    rig->Engine.reset();  // the program closes with files still queued
    const int reads = drive.Device->ReadCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(drive.Device->ReadCount(), reads) << "no thread reads on";
    EXPECT_TRUE(rig->Loop.ProcessPending());
    EXPECT_TRUE(rig->Ended_.empty());
    rig.reset();
  }
}

TEST(DriveSizeOverride, OnlyAPlausibleSizeIsTaken) {
  EXPECT_FALSE(DriveSizeOverride(std::nan("")));
  EXPECT_FALSE(DriveSizeOverride(-512.0));
  EXPECT_FALSE(DriveSizeOverride(0.0));
  EXPECT_FALSE(DriveSizeOverride(INFINITY));
  EXPECT_FALSE(DriveSizeOverride(1e300));
  EXPECT_FALSE(DriveSizeOverride(static_cast<double>(kMaxDriveSizeOverride) * 2));
  EXPECT_EQ(DriveSizeOverride(64e9), int64_t{64000000000});
}

TEST(DriveSizeOverride, TheEngineRefusesASizeNoDriveCanHave) {
  TempDir dir;
  ImageLayout card(1 << 20, 3);
  card.Place(4096, BuildJpeg({.Width = 32, .Height = 24}));
  card.WriteTo(dir / "card.bin");
  LoopDevice loop(dir / "card.bin");
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  EngineRig rig;
  for (int64_t size : {int64_t{-1}, int64_t{-(1 << 20)}, kMaxDriveSizeOverride + 1, INT64_MAX}) {
    rig.Data().Disk.Name = loop.Path();
    rig.Data().Disk.Size = size;
    rig.Run<TXDRActionDeepScan>();
    EXPECT_EQ(rig.Data().ScanResult.Code, errOpenFailed) << size;
    EXPECT_EQ(rig.Data().Files.Count(), 0u) << size;
  }
  rig.Data().Disk.Size = 0;  // the drive's own size
  rig.Run<TXDRActionDeepScan>();
  EXPECT_EQ(rig.Data().ScanResult.Code, 0);
  EXPECT_EQ(rig.Data().Files.Count(), 1u);
}

}  // namespace
