// The deep scan with several thumbnail decoders announces exactly what the
// scan with none beside its own thread announces: the same files, in the same
// order, with the same names, statuses, sizes and thumbnails, on cards built
// to make a scan that runs ahead of its verdicts go wrong.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/deep_scan.h"
#include "recovery/engine/fat_disk.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/fault_device.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/tiff_builder.h"
#include "tests/recovery/engine/engine_rig.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// What the user sees of one found file.
struct Seen {
  std::string Name, Extension, Status;
  std::vector<std::pair<int64_t, int64_t>> Extents;
  TXSize PictureSize;
  TXSize ThumbnailSize;
  std::vector<uint32_t> Pixels;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend void PrintTo(const Seen& s, std::ostream* out) {
    *out << s.Name << " " << s.Extension << " [" << s.Status << "] at " << (s.Extents.empty() ? -1 : s.Extents[0].first)
         << " " << s.PictureSize.Width << "x" << s.PictureSize.Height << " thumbnail " << s.ThumbnailSize.Width << "x"
         << s.ThumbnailSize.Height;
  }
};

Seen SeenOf(const TXDRFileItem& f) {
  Seen s{f.Name, f.Extension, f.Status.ToText(), {}, f.PictureSize, {f.Thumbnail.Width, f.Thumbnail.Height},
         f.Thumbnail.Pixels};
  for (const TXBlock& b : f.Extents) s.Extents.emplace_back(b.Start, b.Length);
  return s;
}

struct ScanOutcome {
  std::vector<Seen> Files;
  int32_t Code = -1;
};

std::vector<uint8_t> Jpeg(int w, int h, uint32_t seed, bool progressive = false) {
  return BuildJpeg({.Width = w, .Height = h, .Header = TestJpegHeader::App1Exif, .Progressive = progressive,
                    .Seed = seed});
}

// Whether `files` holds a file starting at `offset`.
bool Starts(const std::vector<Seen>& files, int64_t offset) {
  for (const Seen& s : files)
    if (!s.Extents.empty() && s.Extents[0].first == offset) return true;
  return false;
}

// A card of noise with everything that makes a scan going ahead of its
// verdicts go back: JPEGs that fail to decode while their ends reach over
// later files, files across window boundaries, raw files whose previews do
// and do not decode, movies, and enough small photos to keep every decoder busy.
struct TrickyCard {
  ImageLayout Layout{3 << 20, 21};
  int64_t Hidden = 0;  // a photo only a scan going back to a failed JPEG finds

  TrickyCard() {
    size_t at = 4096;
    for (uint32_t i = 0; i < 12; ++i, at += 16384) Layout.Place(at, Jpeg(64 + 8 * static_cast<int>(i), 48, 100 + i));
    // A cut JPEG: its end search runs into the photo two sectors behind it,
    // which it swallows; the cut one fails, and the scan must go back for it.
    std::vector<uint8_t> cut = Jpeg(320, 240, 3);
    TruncateJpegEntropy(cut, 1500);
    const size_t cutAt = 262144 - 1024;  // across the first window boundary
    const size_t hiddenAt = (cutAt + cut.size() + 1023) / 512 * 512;
    Layout.Zeros(cutAt, hiddenAt - cutAt).Place(cutAt, cut).Place(hiddenAt, Jpeg(200, 150, 4));
    Hidden = static_cast<int64_t>(hiddenAt);
    // Photos behind it, found ahead of the verdict and found again after it.
    Layout.Place(hiddenAt + 20480, Jpeg(100, 80, 5)).Place(hiddenAt + 40960, Jpeg(96, 64, 6, true));
    // A JPEG whose data is noise: it ends at its own marker and decodes to nothing.
    std::vector<uint8_t> noisy = Jpeg(240, 180, 7);
    CorruptJpegEntropy(noisy, 0, noisy.size() - JpegEntropyStart(noisy) - 2, 9);
    Layout.Place(655360 - 512, noisy).Place(655360 + 8192, Jpeg(80, 60, 8));
    // Raw files: one whose preview decodes (and is found as a photo of its
    // own), one whose preview is broken (listed with a thumbnail error).
    Layout.Place(786432 - 2048, BuildCameraTiff({.Make = "NIKON CORPORATION", .Model = "NIKON D200",
                                                  .Preview = Jpeg(320, 213, 51), .PreviewAlignment = 512,
                                                  .RawLength = 30000}));
    std::vector<uint8_t> badPreview = Jpeg(160, 120, 52);
    CorruptJpegEntropy(badPreview, 0, badPreview.size() - JpegEntropyStart(badPreview) - 2, 10);
    Layout.Place(1048576, BuildCameraTiff({.Order = TestTiffOrder::Big, .Make = "Canon", .Model = "Canon EOS 20D",
                                           .Preview = badPreview, .PreviewAsStrip = true, .RawLength = 40000}));
    Layout.Place(1310720, BuildRiff("AVI ", 20000))
        .Place(1376256, Concat({FtypAtom("mp42", 0, {"mp42", "isom"}), Atom("mdat", 50000)}));
    at = 1572864 - 700;  // small photos, some across window boundaries
    for (uint32_t i = 0; i < 24; ++i, at += 29696) Layout.Place(at / 512 * 512, Jpeg(72, 56, 200 + i));
  }
};

class ParallelCarving : public ::testing::Test {
 protected:
  // Scans through the engine, as the programs do, with `jobs` decoders.
  ScanOutcome ScanWith(int jobs, const std::function<void(EngineRig&, TXDRWorkerGear&)>& start) {
    EngineRig rig;
    TXDRWorkerGear& gear = rig.Engine->WorkerGear();
    gear.Data->CarveJobs = jobs;
    start(rig, gear);
    if (gear.Thread() != nullptr) rig.Loop.Run();
    ScanOutcome out;
    out.Code = rig.Data().ScanResult.Code;
    for (const auto& f : rig.Data().Files) out.Files.push_back(SeenOf(*f));
    gear.Data->Source = nullptr;
    return out;
  }
  ScanOutcome ScanImageWith(int jobs, const std::string& path) {
    return ScanWith(jobs, [&](EngineRig& rig, TXDRWorkerGear& gear) {
      (void)gear;
      rig.Data().Action = kActionImageFile;
      rig.Data().ImageFileName = path;
      rig.Engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
    });
  }
  TempDir Dir;
};

class FaultyDrive : public TXCustomDiskIO {
 public:
  explicit FaultyDrive(std::vector<uint8_t> bytes) {
    auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
    Device = device.get();
    DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
    Stream_ = std::make_unique<TXBufDiskStream>("/dev/faulty", std::move(device), DiskInfo, 262144);
  }
  TXFaultDevice* Device;
};

TEST_F(ParallelCarving, EveryNumberOfDecodersAnnouncesWhatOneDoes) {
  const TrickyCard card;
  card.Layout.WriteTo(Dir / "card.bin");
  const ScanOutcome one = ScanImageWith(1, Dir / "card.bin");
  ASSERT_EQ(one.Code, 0);
  EXPECT_TRUE(Starts(one.Files, card.Hidden)) << "the photo behind a failed JPEG is found";
  EXPECT_GE(one.Files.size(), 40u);
  bool previewFailed = false;
  for (const Seen& s : one.Files) previewFailed |= s.Extension == ".cr2" && s.Status.find("drThnError") != std::string::npos;
  EXPECT_TRUE(previewFailed) << "a raw file with a broken preview is listed with a thumbnail error";
  for (int jobs : {2, 3, 8}) {
    const ScanOutcome many = ScanImageWith(jobs, Dir / "card.bin");
    EXPECT_EQ(many.Code, one.Code) << jobs << " decoders";
    EXPECT_EQ(many.Files, one.Files) << jobs << " decoders";
  }
}

TEST_F(ParallelCarving, AFatCardSkipsTheSameDuplicatesWithEveryNumberOfDecoders) {
  FatBuilder::Options o;
  o.SizeBytes = 8 << 20;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  for (int i = 0; i < 6; ++i) card.AddFile("DCIM/IMG_000" + std::to_string(i) + ".JPG", Jpeg(160, 120, 11 + i));
  const auto gone = Jpeg(120, 90, 30);
  std::vector<uint32_t> clusters;
  for (int64_t n = 0; n * card.ClusterSize() < static_cast<int64_t>(gone.size()); ++n) clusters.push_back(300 + n);
  card.AddFile("DCIM/GONE.JPG", gone, clusters);
  card.Delete("DCIM/GONE.JPG");
  for (uint32_t i = 0; i < 8; ++i) card.Patch(card.ClusterOffset(900 + 40 * i), Jpeg(80, 60, 40 + i));
  card.WriteTo(Dir / "card.bin");

  const ScanOutcome one = ScanImageWith(1, Dir / "card.bin");
  ASSERT_EQ(one.Code, 0);
  ASSERT_GE(one.Files.size(), 15u);
  for (int jobs : {2, 4}) EXPECT_EQ(ScanImageWith(jobs, Dir / "card.bin").Files, one.Files) << jobs << " decoders";
}

// Files a file system lists, with every kind of thumbnail: whole JPEGs (one
// larger than a window, one whose picture is broken), a raw file's preview,
// a movie, files no format knows, deleted files; on FAT and on exFAT.
template <class Builder>
void ListEveryKindOfFile(Builder& card) {
  card.AddFolder("DCIM");
  card.AddFile("DCIM/NOTES.TXT", std::vector<uint8_t>(300000, 'n'));  // the photos lie behind the first window
  for (int i = 0; i < 10; ++i) card.AddFile("DCIM/IMG_00" + std::to_string(10 + i) + ".JPG", Jpeg(96 + 8 * i, 64, 70 + i));
  card.AddFile("DCIM/BIG.JPG", BuildJpeg({.Width = 1200, .Height = 900, .Seed = 80, .Grain = 3}));
  std::vector<uint8_t> broken = Jpeg(160, 120, 81);
  CorruptJpegEntropy(broken, 0, broken.size() - JpegEntropyStart(broken) - 2, 11);
  card.AddFile("DCIM/BROKEN.JPG", broken);
  card.AddFile("DCIM/DSC_0001.NEF", BuildCameraTiff({.Make = "NIKON CORPORATION", .Model = "NIKON D200",
                                                     .Preview = Jpeg(320, 213, 82), .PreviewAlignment = 512,
                                                     .RawLength = 30000}));
  card.AddFile("DCIM/CLIP.MOV", Concat({FtypAtom("qt  ", 0, {"qt  "}), Atom("mdat", 30000), Atom("moov", 200)}));
  for (int i = 0; i < 4; ++i) {
    const std::string name = "DCIM/GONE" + std::to_string(i) + ".JPG";
    card.AddFile(name, Jpeg(120, 90, 90 + i));
    card.Delete(name);
  }
}

TEST_F(ParallelCarving, FileSystemEntriesGetTheSameThumbnailsWithEveryNumberOfDecoders) {
  FatBuilder fat({.SizeBytes = 16 << 20});
  ListEveryKindOfFile(fat);
  fat.WriteTo(Dir / "fat.bin");
  ExfatBuilder exfat({.SizeBytes = 16 << 20});
  ListEveryKindOfFile(exfat);
  exfat.WriteTo(Dir / "exfat.bin");
  for (const char* name : {"fat.bin", "exfat.bin"}) {
    const ScanOutcome one = ScanImageWith(1, Dir / name);
    ASSERT_EQ(one.Code, 0) << name;
    int thumbnails = 0, failed = 0;
    for (const Seen& s : one.Files) {
      thumbnails += s.ThumbnailSize.Width > 0;
      failed += s.Status.find("drThnError") != std::string::npos;
    }
    EXPECT_GE(thumbnails, 16) << name << ": photos, the preview and the deleted photos have thumbnails";
    EXPECT_GE(failed, 1) << name << ": the broken photo is listed with a thumbnail error";
    for (int jobs : {2, 3, 8}) EXPECT_EQ(ScanImageWith(jobs, Dir / name).Files, one.Files) << name << ", " << jobs;
  }
}

// A bad window in the middle (a photo across it fails to decode) and a card
// that goes away: the same files and the same result code.
TEST_F(ParallelCarving, ABadWindowAndALostCardEndTheSameWay) {
  const TrickyCard card;
  for (const bool vanish : {false, true}) {
    auto scan = [&](int jobs) {
      FaultyDrive drive(card.Layout.Bytes());
      drive.Device->FailRange(262144 + 4096, 1);  // the window the cut JPEG and the hidden photo lie in
      drive.Device->FailRange(1048576 + 100, 1);  // the window of the raw file with the broken preview
      if (vanish) drive.Device->FailRange(1572864 + 300000, 1, ENODEV);
      return ScanWith(jobs, [&](EngineRig&, TXDRWorkerGear& gear) {
        gear.Data->Source = &drive;
        auto command = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
        command->Gear = &gear;
        gear.ExecuteCommand(*command);
      });
    };
    const ScanOutcome one = scan(1);
    EXPECT_EQ(one.Code, vanish ? errDeviceMissing : 0) << vanish;  // a bad area is no failure
    EXPECT_GE(one.Files.size(), 20u) << vanish;
    for (int jobs : {2, 4}) {
      const ScanOutcome many = scan(jobs);
      EXPECT_EQ(many.Code, one.Code) << jobs << " decoders, vanish " << vanish;
      EXPECT_EQ(many.Files, one.Files) << jobs << " decoders, vanish " << vanish;
    }
  }
}

// A card whose photos lie in 4 KiB clusters, one of them in three pieces with
// whole photos and noise between them: the photos' alignment gives the
// clusters, and every number of decoders puts the pieces back the same way.
TEST_F(ParallelCarving, AFragmentedPhotoIsRejoinedTheSameWithEveryNumberOfDecoders) {
  const size_t cluster = 4096;
  ImageLayout card(4 << 20, 71);
  size_t at = cluster;
  for (uint32_t i = 0; i < 5; ++i, at += 9 * cluster) card.Place(at, Jpeg(160, 120, 70 + i));
  const std::vector<uint8_t> photo =
      BuildJpeg({.Width = 800, .Height = 600, .Quality = 90, .Header = TestJpegHeader::App1Exif, .Seed = 80, .Grain = 2});
  const size_t third = photo.size() / 3 / cluster * cluster;
  const size_t first = at, second = first + third + 4 * cluster, last = second + third + 3 * cluster;
  card.Place(first, {photo.begin(), photo.begin() + static_cast<ptrdiff_t>(third)})
      .Place(first + third + cluster, Jpeg(120, 90, 81))  // a whole photo in the first gap
      .Place(second, {photo.begin() + static_cast<ptrdiff_t>(third), photo.begin() + static_cast<ptrdiff_t>(2 * third)})
      .Place(last, {photo.begin() + static_cast<ptrdiff_t>(2 * third), photo.end()})
      .Place((last + photo.size() - 2 * third) / cluster * cluster + 2 * cluster, Jpeg(96, 72, 82));
  card.WriteTo(Dir / "card.bin");
  const ScanOutcome one = ScanImageWith(1, Dir / "card.bin");
  ASSERT_EQ(one.Code, 0);
  const Seen* joined = nullptr;
  for (const Seen& s : one.Files)
    if (!s.Extents.empty() && s.Extents[0].first == static_cast<int64_t>(first)) joined = &s;
  ASSERT_NE(joined, nullptr);
  EXPECT_NE(joined->Status.find("drReassembled"), std::string::npos);
  ASSERT_EQ(joined->Extents.size(), 3u);
  EXPECT_EQ(joined->Extents[1].first, static_cast<int64_t>(second));
  EXPECT_EQ(joined->Extents[2].first, static_cast<int64_t>(last));
  EXPECT_TRUE(Starts(one.Files, static_cast<int64_t>(first + third + cluster))) << "the photo in the gap";
  EXPECT_EQ(one.Files.size(), 8u);
  for (int jobs : {2, 4}) EXPECT_EQ(ScanImageWith(jobs, Dir / "card.bin").Files, one.Files) << jobs << " decoders";
}

// A JPEG header in every sector and one end marker far behind: every sector
// is a candidate reaching to the end, which decoders must not each be handed
// a copy of; the photo among them is still found.
TEST_F(ParallelCarving, HeadersInEverySectorWithOneEndFarBehind) {
  const std::vector<uint8_t> photo = Jpeg(64, 48, 60);
  const std::vector<uint8_t> header(photo.begin(), photo.begin() + static_cast<ptrdiff_t>(JpegEntropyStart(photo)));
  ImageLayout card(8 << 20, 61);
  card.Zeros(0, 8 << 20);
  for (size_t at = 0; at < (8 << 20) - 512; at += 512) card.Place(at, header);
  card.Place((6 << 20) + 512, photo).Place((8 << 20) - 2, {0xFF, 0xD9});
  card.WriteTo(Dir / "card.bin");
  const ScanOutcome one = ScanImageWith(1, Dir / "card.bin");
  EXPECT_TRUE(Starts(one.Files, (6 << 20) + 512));
  EXPECT_EQ(ScanImageWith(2, Dir / "card.bin").Files, one.Files);
}

// Cancels the scan once the recorder holds that many files.
struct Canceller {
  FoundFiles* Files;
  size_t After;
  void Found(IXNotification&) {
    if (Files->Items.size() == After) Files->Worker->Cancel();
  }
};

// A cancel while files are announced: nothing after it, whoever decodes.
TEST_F(ParallelCarving, ACancelAfterAnAnnouncementStopsAtTheSameFile) {
  const TrickyCard card;
  card.Layout.WriteTo(Dir / "card.bin");
  auto carve = [&](int jobs, size_t cancelAfter) {
    int error = 0;
    TXBufFileStream stream(TXFileStream::Open(Dir / "card.bin", TXFileAccess::Read, error), kDefaultWindowSize, "card");
    TXBlocks regions;
    regions.Add(0, stream.GetSize());
    FoundFiles found;
    Canceller canceller{&found, cancelAfter};
    found.Worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&canceller, &Canceller::Found));
    TXDRFileCollection none;
    TXCarveLedger ledger;
    CarveRegions(stream, regions, none, found.Worker.get(), ledger, jobs);
    std::vector<Seen> seen;
    for (const auto& item : found.Items) seen.push_back(SeenOf(*item));
    return seen;
  };
  for (size_t cancelAfter : {size_t{1}, size_t{13}, size_t{17}}) {
    const std::vector<Seen> one = carve(1, cancelAfter);
    EXPECT_EQ(one.size(), cancelAfter);
    for (int jobs : {2, 4}) EXPECT_EQ(carve(jobs, cancelAfter), one) << jobs << " decoders, cancel after " << cancelAfter;
  }
}

// The file system's phase alone, on a drive with a bad window under a photo
// and with a cancel among the announcements: what one decoder announces.
TEST_F(ParallelCarving, FileSystemEntriesStopAndFailAtTheSameFile) {
  FatBuilder card({.SizeBytes = 16 << 20});
  ListEveryKindOfFile(card);
  const int64_t bad = card.ClusterOffset(card.FirstClusterOf("DCIM/BIG.JPG")) + 5000;
  auto list = [&](int jobs, size_t cancelAfter) {
    FaultyDrive drive(card.Bytes());
    drive.Device->FailRange(bad, 1);
    TXDRFATDisk disk;
    EXPECT_TRUE(disk.Open(drive));
    FoundFiles found;
    Canceller canceller{&found, cancelAfter};
    found.Worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&canceller, &Canceller::Found));
    TXBlocks known;
    disk.RecoverEntries(known, found.Worker.get(), jobs);
    disk.RecoverLostEntries(found.Worker.get(), jobs);
    std::vector<Seen> seen;
    for (const auto& item : found.Items) seen.push_back(SeenOf(*item));
    return seen;
  };
  const std::vector<Seen> whole = list(1, 0);
  ASSERT_GE(whole.size(), 18u);
  const auto big = std::find_if(whole.begin(), whole.end(), [](const Seen& s) { return s.Name == "BIG.JPG"; });
  ASSERT_NE(big, whole.end());
  EXPECT_NE(big->Status.find("drThnError"), std::string::npos) << "the photo across the bad window";
  for (size_t cancelAfter : {size_t{0}, size_t{2}, size_t{11}}) {
    const std::vector<Seen> one = list(1, cancelAfter);
    if (cancelAfter > 0) EXPECT_EQ(one.size(), cancelAfter);
    for (int jobs : {2, 4}) EXPECT_EQ(list(jobs, cancelAfter), one) << jobs << " decoders, cancel after " << cancelAfter;
  }
}

}  // namespace
