/*
 * Drives the engine's deep scan end to end through EngineRig and checks what it lists, how it
 * fails and how restore writes files out. Each test builds a card image with the fixture builders,
 * then either calls Rig.ScanImage or sets a custom drive as the worker gear's source, runs a
 * TXDRDiskDeepScanWorkCommand and spins Rig.Loop. Results are read from Rig.Data(): the files
 * found with their extents, names and status, and the scan and restore result codes. On FAT and
 * exFAT cards, live and deleted entries are listed by name and carving adds only the pictures they
 * miss. Tests that set a local drive as the source clear it again before the drive goes away.
 */
#include "recovery/engine/deep_scan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/streams/error_record.h"
#include "tests/fixtures/fault_device.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/restore.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/tiff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

// All pictures here carry the App1Exif header; only their size and seed vary.
std::vector<uint8_t> Jpeg(int w, int h, uint32_t seed) {
  return BuildJpeg({.Width = w, .Height = h, .Header = TestJpegHeader::App1Exif, .Seed = seed});
}

class DeepScanTest : public ::testing::Test {
 protected:
  // Copies a file's extents from the source the worker gear scanned, so it works only after a scan
  // has set that source.
  std::vector<uint8_t> Content(const TXDRFileItem& f) {
    TXMemoryStream out;
    f.Extents.CopyTo(*Rig.Engine->WorkerGear().Data->Source->GetStream(), out);
    return out.Bytes();
  }
  TempDir Dir;
  EngineRig Rig;
};

TEST_F(DeepScanTest, CarvesAPlainImageAndNamesFilesInOrder) {
  // Only `a` and `b` are expected: 400100 is not a multiple of 512, and `broken` is corrupted from
  // the start of its entropy data to its end.
  const auto a = Jpeg(320, 240, 1), b = Jpeg(64, 48, 2), c = Jpeg(100, 80, 3);
  std::vector<uint8_t> broken = Jpeg(200, 150, 4);
  CorruptJpegEntropy(broken, JpegEntropyStart(broken), broken.size(), 9);
  ImageLayout card(1 << 20, 7);
  card.Zeros(600000, 100000)
      .Place(4096, a)
      .Place(262144 - 1024, b)  // runs across a window boundary
      .Place(400000 + 100, c)   // not at a sector start: never seen
      .Place(700416, broken);
  card.WriteTo(Dir / "card.bin");

  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
  // A successful image scan reports only the deep-scan aspect as ended.
  EXPECT_EQ(Rig.Ended_, (std::vector<std::string>{"DeepScan"}));
  // Carved files are numbered from 000001 in the order they lie on the card.
  EXPECT_EQ(Rig.AddedNames, (std::vector<std::string>{"000001.jpg", "000002.jpg"}));
  ASSERT_EQ(Rig.Data().Files.Count(), 2u);
  const TXDRFileItem& first = Rig.Data().Files[0];
  EXPECT_TRUE(first.Extents.Equals(TXBlocks{{4096, static_cast<int64_t>(a.size())}}));
  EXPECT_EQ(Content(first), a);
  EXPECT_EQ(first.PictureSize, (TXSize{320, 240}));
  EXPECT_TRUE(first.Status.Contains(TXDRFileStatusValue::drScanValid));
  EXPECT_EQ(Content(Rig.Data().Files[1]), b);
  // No worker thread remains once the scan has finished.
  EXPECT_EQ(Rig.Engine->WorkerGear().Thread(), nullptr);
}

TEST_F(DeepScanTest, RawFilesTheirPreviewsAndMoviesAmongPhotos) {
  const auto preview = Jpeg(320, 213, 51), photo = Jpeg(200, 150, 52);
  const std::vector<uint8_t> nef = BuildCameraTiff({.Make = "NIKON CORPORATION", .Model = "NIKON D200",
                                                    .Preview = preview, .PreviewAlignment = 512,
                                                    .RawLength = 30000});
  const std::vector<uint8_t> avi = BuildRiff("AVI ", 20000);
  const std::vector<uint8_t> mp4 =
      Concat({FtypAtom("mp42", 0, {"mp42", "isom"}), Atom("mdat", 50000), Atom("moov", 500)});
  ImageLayout card(1 << 20, 13);
  // The same photo at 8192 and 786432 is reported twice, once for each position; the mp4 puts its
  // mdat before its moov.
  card.Place(8192, photo).Place(65536, nef).Place(262144, avi).Place(524288, mp4).Place(786432, photo);
  card.WriteTo(Dir / "card.bin");

  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
  std::vector<std::string> names;
  for (const auto& f : Rig.Data().Files) names.push_back(f->Name);
  // The preview inside the raw file is a picture of its own; everything once.
  EXPECT_EQ(names, (std::vector<std::string>{"000001.jpg", "000002.nef", "000003.jpg", "000004.avi",
                                             "000005.mp4", "000006.jpg"}));
  const TXDRFileItem* raw = Rig.Named("000002.nef");
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->Status.Contains(TXDRFileStatusValue::drThnValidated)) << "the preview is its thumbnail";
  EXPECT_FALSE(raw->Thumbnail.Empty());

  // Each file is restored under its carved name, and the preview comes back on its own, byte for
  // byte.
  Rig.Restore(Dir / "out/");
  EXPECT_EQ(ReadFileBytes(Dir / "out/000002.nef"), nef);
  EXPECT_EQ(ReadFileBytes(Dir / "out/000003.jpg"), preview);
  EXPECT_EQ(ReadFileBytes(Dir / "out/000004.avi"), avi);
  EXPECT_EQ(ReadFileBytes(Dir / "out/000005.mp4"), mp4);
  EXPECT_EQ(ReadFileBytes(Dir / "out/000006.jpg"), photo);
}

TEST_F(DeepScanTest, AFatCardListsEntriesAndCarvesOnlyWhatTheyMiss) {
  FatBuilder::Options o;
  o.SizeBytes = 8 << 20;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  const auto live = Jpeg(160, 120, 11), gone = Jpeg(120, 90, 12), orphan = Jpeg(80, 60, 13);
  card.AddFile("DCIM/IMG_0001.JPG", live);
  std::vector<uint32_t> clusters;
  // Takes one cluster number from 300 up for each cluster the picture starts, which is its size
  // divided by the cluster size, rounded up.
  for (int64_t n = 0; n * card.ClusterSize() < static_cast<int64_t>(gone.size()); ++n) clusters.push_back(300 + n);
  card.AddFile("DCIM/IMG_0002.JPG", gone, clusters);
  // The deleted file is then listed under its name with the first letter replaced by '!'.
  card.Delete("DCIM/IMG_0002.JPG");
  // A picture whose entry is long gone: only carving can find it.
  card.Patch(card.ClusterOffset(900), orphan);
  card.WriteTo(Dir / "card.bin");

  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
  ASSERT_EQ(Rig.Data().Files.Count(), 3u) << "each picture once";
  const TXDRFileItem* a = Rig.Named("IMG_0001.JPG");
  const TXDRFileItem* b = Rig.Named("!MG_0002.JPG");
  const TXDRFileItem* c = Rig.Named("000001.jpg");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Content(*a), live);
  EXPECT_EQ(Content(*b), gone);
  EXPECT_EQ(Content(*c), orphan);
  // The live file is marked as coming from an entry and the deleted one as a deleted entry, while
  // the orphan has only a carved name.
  EXPECT_TRUE(a->Status.Contains(TXDRFileStatusValue::drEntry));
  EXPECT_TRUE(b->Status.IsDeletedEntry());

  // Everything comes back byte for byte, and the card itself is left as it was.
  const std::vector<uint8_t> before = ReadFileBytes(Dir / "card.bin");
  // Both the bytes and the modification time of the image are compared after the restore.
  const auto modified = std::filesystem::last_write_time(Dir / "card.bin");
  Rig.Restore(Dir / "out/");
  EXPECT_EQ(Rig.Data().RestoreResult.Code, 0);
  EXPECT_EQ(ReadFileBytes(Dir / "out/DCIM/IMG_0001.JPG"), live) << "in its folder, as the wizard restores";
  EXPECT_EQ(ReadFileBytes(Dir / "out/DCIM/!MG_0002.JPG"), gone);
  EXPECT_EQ(ReadFileBytes(Dir / "out/000001.jpg"), orphan);
  EXPECT_EQ(ReadFileBytes(Dir / "card.bin"), before);
  EXPECT_EQ(std::filesystem::last_write_time(Dir / "card.bin"), modified);
}

// An exFAT card alone, and the same card as the second partition of a whole card.
TEST_F(DeepScanTest, AnExfatCardListsEntriesByNameAndCarvesOnlyWhatTheyMiss) {
  ExfatBuilder::Options o;
  o.SizeBytes = 8 << 20;
  ExfatBuilder card(o);
  card.AddFolder("DCIM");
  const auto live = Jpeg(160, 120, 21), gone = Jpeg(120, 90, 22), orphan = Jpeg(80, 60, 23);
  // Long names with spaces and accented letters, which the exFAT entries must give back exactly.
  const std::string liveName = "Family holiday 2024 - beach (1).jpg", goneName = "Été à la plage.JPG";
  card.AddFile("DCIM/" + liveName, live);
  card.AddFile("DCIM/" + goneName, gone);
  card.Delete("DCIM/" + goneName);
  card.Patch(card.ClusterOffset(900), orphan);
  const std::vector<uint8_t> volume = card.Bytes();
  WriteFileBytes(Dir / "card.bin", volume);
  // The second partition starts at sector 2048, byte 1 << 20, where the volume's bytes are copied;
  // the first covers sectors 1 to 2047.
  const int64_t start = 1 << 20;
  WritePartitionedImage(Dir / "whole.bin", start + static_cast<int64_t>(volume.size()) + (1 << 20),
                        {{1, 2047}, {2048, static_cast<uint32_t>(volume.size() / 512)}});
  {
    std::vector<uint8_t> whole = ReadFileBytes(Dir / "whole.bin");
    std::copy(volume.begin(), volume.end(), whole.begin() + start);
    WriteFileBytes(Dir / "whole.bin", whole);
  }

  // One rig scans both images in turn, and a count of 3 each time shows that the second scan does
  // not add to the first one's list.
  for (const std::string image : {"card.bin", "whole.bin"}) {
    Rig.ScanImage(Dir / image);
    EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
    ASSERT_EQ(Rig.Data().Files.Count(), 3u) << image << ": each picture once";
    const TXDRFileItem* a = Rig.Named(liveName);
    const TXDRFileItem* b = Rig.Named(goneName);
    const TXDRFileItem* c = Rig.Named("000001.jpg");
    ASSERT_TRUE(a && b && c) << image;
    EXPECT_EQ(Content(*a), live);
    EXPECT_EQ(Content(*b), gone);
    EXPECT_EQ(Content(*c), orphan);
    EXPECT_TRUE(a->Status.Contains(TXDRFileStatusValue::drEntry));
    EXPECT_TRUE(b->Status.IsDeletedEntry());
  }
}

TEST_F(DeepScanTest, AdvancedModeKeepsOnlyTheSelectedTypes) {
  ImageLayout card(1 << 19, 8);
  card.Place(8192, Jpeg(64, 48, 21));
  card.WriteTo(Dir / "card.bin");
  // Common types are selected and jpg is then turned off; only advanced mode applies this
  // selection.
  Rig.Ini.FileTypes().SelectCommon();
  Rig.Ini.FileTypes().Set("_jpg", false);
  Rig.Data().AdvancedMode = true;
  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(Rig.Data().ScanResult.Code, 0);
  EXPECT_EQ(Rig.Data().Files.Count(), 0u);
  Rig.Data().AdvancedMode = false;  // typical mode takes every type
  Rig.ScanImage(Dir / "card.bin");
  EXPECT_EQ(Rig.Data().Files.Count(), 1u);
}

TEST_F(DeepScanTest, AMissingImageFailsWithItsCode) {
  Rig.ScanImage(Dir / "missing.bin");
  EXPECT_EQ(Rig.Data().ScanResult.Code, errFileNotFound);
  // A missing image reports only the plain scan aspect as ended, not the deep scan.
  EXPECT_EQ(Rig.Ended_, (std::vector<std::string>{"Scan"}));
}

// A drive whose raw device is a fault-injecting stand-in.
class FaultyDrive : public TXCustomDiskIO {
 public:
  explicit FaultyDrive(std::vector<uint8_t> bytes) {
    // `Device` is read before the unique_ptr is moved into the stream, and later lets tests add
    // delays and failures.
    auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
    Device = device.get();
    DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
    Stream_ = std::make_unique<TXBufDiskStream>("/dev/faulty", std::move(device), DiskInfo, 262144);
  }
  TXFaultDevice* Device;
};

TEST_F(DeepScanTest, CancelEndsTheScanWithCode1) {
  // A slow drive, so the scan is surely still running when the cancel arrives.
  FaultyDrive drive(ImageLayout(4 << 20, 9).Bytes());
  drive.Device->DelayReads(20);
  TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
  gear.Data->Source = &drive;
  auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
  command->Gear = &gear;  // names no drive: scans the source as it is
  gear.ExecuteCommand(*command);
  // The command runs on its own thread, so the cancel below reaches a scan that is still in
  // progress.
  ASSERT_NE(gear.Thread(), nullptr);
  // A second request while the scan runs is ignored.
  Rig.Data().Action = kActionImageFile;
  Rig.Data().ImageFileName = Dir / "missing.bin";
  Rig.Engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
  Rig.Engine->ViewGear().Notify(*NewNotification<TXActionCancelAspect>());
  Rig.Loop.Run();
  EXPECT_EQ(Rig.Data().ScanResult.Code, errCancelled);
  // Exactly one end is reported, so the ignored request started nothing.
  EXPECT_EQ(Rig.Ended_.size(), 1u);
  EXPECT_EQ(gear.Thread(), nullptr);
  // The drive is local to this test and the gear outlives it, so the source is cleared before the
  // drive is destroyed.
  gear.Data->Source = nullptr;
}

TEST_F(DeepScanTest, ABadAreaReadsAsZerosAndALostCardEndsWith11) {
  ImageLayout card(2 << 20, 10);
  const auto before = Jpeg(64, 48, 31), after = Jpeg(64, 48, 32);
  card.Place(65536, before).Place(1 << 20, after);
  struct Case {
    bool vanish;
    int32_t code;
    size_t files;
  };
  // A failed read at 600000 alone still gives code 0 and both pictures. An ENODEV failure at
  // 900000 ends the scan with errDeviceMissing, keeping only the picture at 65536, which lies
  // before it.
  for (const Case c : {Case{false, 0, 2}, Case{true, errDeviceMissing, 1}}) {
    // Each case gets a fresh drive, so failures from one case do not carry over.
    FaultyDrive drive(card.Bytes());
    drive.Device->FailRange(600000, 1);  // a bad window in the middle
    if (c.vanish) drive.Device->FailRange(900000, 1, ENODEV);
    TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
    gear.Data->Source = &drive;
    auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
    command->Gear = &gear;  // names no drive: scans the source as it is
    gear.ExecuteCommand(*command);
    Rig.Loop.Run();
    EXPECT_EQ(Rig.Data().ScanResult.Code, c.code);
    EXPECT_EQ(Rig.Data().Files.Count(), c.files);
    gear.Data->Source = nullptr;
  }
}

// A raw device that fails in a way no read error does.
class ExhaustedDevice : public TXMemoryDevice {
 public:
  using TXMemoryDevice::TXMemoryDevice;
  // The read at offset 0 succeeds and every later read throws, which is a failure that no read
  // error code describes.
  int64_t ReadAt(int64_t offset, std::span<uint8_t> into) override {
    if (offset > 0) throw std::bad_alloc();
    return TXMemoryDevice::ReadAt(offset, into);
  }
};

TEST_F(DeepScanTest, AnUnexpectedFailureIsNotASuccess) {
  TXDiskInfoRecord info;
  info.TotalBytes = info.Size = 1 << 20;
  class Drive : public TXCustomDiskIO {
   public:
    explicit Drive(const TXDiskInfoRecord& info) {
      DiskInfo = info;
      Stream_ = std::make_unique<TXBufDiskStream>(
          "/dev/exhausted", std::make_unique<ExhaustedDevice>(std::vector<uint8_t>(1 << 20, 0x11)), info, 262144);
    }
  } drive(info);
  TXDRWorkerGear& gear = Rig.Engine->WorkerGear();
  gear.Data->Source = &drive;
  auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
  command->Gear = &gear;
  gear.ExecuteCommand(*command);
  Rig.Loop.Run();
  // Any code above 1 passes, which is neither 0 for success nor 1, the code the cancel test
  // expects.
  EXPECT_GT(Rig.Data().ScanResult.Code, 1);
  gear.Data->Source = nullptr;
}

TEST_F(DeepScanTest, RestoreWritesSelectedFilesUnderFreeNames) {
  const auto a = Jpeg(64, 48, 41), b = Jpeg(80, 60, 42);
  ImageLayout card(1 << 20, 11);
  // `a` sits at 0 and `b` at 153600, the start of sector 300.
  card.Place(0, a).Place(300 * 512, b);
  card.WriteTo(Dir / "card.bin");
  Rig.ScanImage(Dir / "card.bin");
  ASSERT_EQ(Rig.Data().Files.Count(), 2u);
  const std::string out = Dir / "out/";

  Rig.Restore(out);
  EXPECT_EQ(Rig.Data().RestoreResult.Code, 0);
  EXPECT_EQ(ReadFileBytes(out + "000001.jpg"), a);
  EXPECT_EQ(ReadFileBytes(out + "000002.jpg"), b);
  Rig.Data().Files[1].Selected = false;
  // With the first names taken, a digit is added before the extension; `b` is not selected this
  // time, so no second copy of it appears.
  Rig.Restore(out);  // the same names again: numbered, nothing overwritten
  EXPECT_EQ(ReadFileBytes(out + "0000011.jpg"), a);
  EXPECT_FALSE(std::filesystem::exists(out + "0000021.jpg"));
  EXPECT_EQ(ReadFileBytes(out + "000001.jpg"), a);

  Rig.Data().Files[0].Selected = false;
  // With nothing selected the restore still succeeds and creates the folder, which stays empty.
  Rig.Restore(Dir / "none/");
  EXPECT_EQ(Rig.Data().RestoreResult.Code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(Dir / "none"));
  EXPECT_TRUE(std::filesystem::is_empty(Dir / "none"));
}

TEST_F(DeepScanTest, RestoreFillsWhatCannotBeReadWithZeros) {
  ImageLayout card(1 << 16, 12);
  card.WriteTo(Dir / "card.bin");
  // The scan sets the source that the hand-made item is read from.
  Rig.ScanImage(Dir / "card.bin");
  TXDRFileItem& beyond = Rig.Data().Files.Add();
  beyond.Name = "TAIL.BIN";
  beyond.Extents.Add((1 << 16) - 100, 300);  // runs 200 bytes past the end
  Rig.Restore(Dir / "out/");
  EXPECT_EQ(Rig.Data().RestoreResult.Code, 0);
  const std::vector<uint8_t> saved = ReadFileBytes(Dir / "out/TAIL.BIN");
  ASSERT_EQ(saved.size(), 300u);
  // The first 100 bytes match the card's last 100, and the 200 bytes past the end are zeros.
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 100, card.Bytes().end() - 100));
  EXPECT_TRUE(std::all_of(saved.begin() + 100, saved.end(), [](uint8_t x) { return x == 0; }));
}

// Saving refuses a path that is a link or an existing file, reporting srTaken and leaving the
// target untouched, and it reports srFailed when the folder is missing.
TEST(SaveExtentsToNewFile, NeverWritesThroughALinkOrOverAFile) {
  TempDir dir;
  TXMemoryStream source(std::vector<uint8_t>(100, 7));
  WriteFileBytes(dir / "victim", {1, 2, 3});
  std::filesystem::create_symlink(dir / "victim", dir / "planted.jpg");
  const TXBlocks extents{{0, 100}};
  EXPECT_EQ(SaveExtentsToNewFile(extents, source, dir / "planted.jpg"), TXSaveResult::srTaken);
  EXPECT_EQ(SaveExtentsToNewFile(extents, source, dir / "victim"), TXSaveResult::srTaken);
  EXPECT_EQ(ReadFileBytes(dir / "victim"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(SaveExtentsToNewFile(extents, source, dir / "new.jpg"), TXSaveResult::srSaved);
  EXPECT_EQ(ReadFileBytes(dir / "new.jpg"), std::vector<uint8_t>(100, 7));
  EXPECT_EQ(SaveExtentsToNewFile(extents, source, dir / "no/such/folder/x.jpg"), TXSaveResult::srFailed);
}

// UniqueFileName creates the parent folder and returns the name itself while it is free. Otherwise
// it adds 1, 2 and so on before the extension, or at the end when there is no extension, and
// anything that exists, a folder too, counts as taken.
TEST(UniqueFileName, NumbersBeforeTheExtension) {
  TempDir dir;
  const std::string base = dir / "sub/000001.jpg";
  EXPECT_EQ(UniqueFileName(base), base);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub")) << "the folder is created";
  WriteFileBytes(base, {1});
  std::filesystem::create_directory(dir / "sub/0000011.jpg");  // a folder counts as taken
  EXPECT_EQ(UniqueFileName(base), dir / "sub/0000012.jpg");
  WriteFileBytes(dir / "README", {1});
  EXPECT_EQ(UniqueFileName(dir / "README"), dir / "README1");
}

}  // namespace
