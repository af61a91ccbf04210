/*
 * Opens a volume or a card image file as one buffered byte stream, records what it holds in
 * DiskInfo, and copies it out. Open stores the name and mode, closes, and runs the subclass's
 * DoOpen, turning any exception into false and a closed state. DoOpen sets Stream_ and DiskInfo,
 * then DetectFileSystemKind refines the file-system kind from boot-sector texts. An image file may
 * end with an XML disk-information trailer, which is parsed into DiskInfo. TXDiskIO's save appends
 * DiskInfo as XML after the raw bytes.
 */
#include "recovery/disk/stream_io.h"

#include <cerrno>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/disk/search.h"

namespace {

// The trailer is searched for in the last 32 KiB of an image.
constexpr int64_t kTrailerSearchSpan = 32768;

// Reads a fixed-width text field, cuts it at its first NUL and trims spaces at both ends; "FAT12
// " gives "FAT12". A failed read or an all-space field gives an empty string.
std::string TextAt(TXStream& stream, int64_t offset, int64_t count) {
  std::string s(static_cast<size_t>(count), '\0');
  if (!ReadBytesAt(stream, offset, s.data(), count)) return {};
  s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

const char* FileSystemKindName(uint8_t kind) {
  switch (kind) {
    case fsFAT: return "FAT";
    case fsFAT12: return "FAT12";
    case fsFAT16: return "FAT16";
    case fsFAT32: return "FAT32";
    case fsExFAT: return "exFAT";
    case fsNTFS: return "NTFS";
    case fsCDFS: return "CDFS";
    case fsHFS: return "HFS";
    default: return "unknown";
  }
}

TXStreamIO::~TXStreamIO() { Close(); }

bool TXStreamIO::Open(const std::string& name, uint8_t mode) {
  FileName_ = name;
  Mode_ = mode;
  // Closing before DoOpen means a failed open leaves no earlier stream behind, while the stored
  // name and mode stay for Reopen.
  Close();
  try {
    DoOpen();
    return true;
  } catch (...) {
    Close();
    return false;
  }
}

bool TXStreamIO::Reopen() {
  bool ok = false;
  try {
    ok = DoReopen();
  } catch (...) {
    ok = false;
  }
  // Only a failed reopen closes, matching what a failed Open leaves.
  if (!ok) Close();
  return ok;
}

// Errors while closing are swallowed so the destructor and the failure paths never throw.
void TXStreamIO::Close() {
  try {
    DoClose();
  } catch (...) {
  }
}

bool TXStreamIO::SaveToStream(TXStream& target) {
  if (!Stream_) return false;
  try {
    const int64_t size = Stream_->GetSize();
    // An empty stream copies nothing and still counts as saved; a short copy is a failure.
    if (size > 0) {
      Stream_->Seek(0, TXSeekOrigin::Beginning);
      if (target.CopyFrom(*Stream_, size) != size) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TXStreamIO::SaveToFile(const std::string& fileName) {
  if (!Stream_) return false;
  std::unique_ptr<TXOutputFile> file = TXOutputFile::Create(fileName, TXOutputMode::Replace);
  // Commit runs only after SaveToStream has copied everything, so a failed copy never commits.
  return file && SaveToStream(*file) && file->Commit();
}

void TXCustomDiskIO::DetectFileSystemKind() {
  static constexpr std::pair<const char*, uint8_t> byName[] = {
      {"NTFS", fsNTFS}, {"CDFS", fsCDFS}, {"FAT32", fsFAT32},
      {"FAT", fsFAT},   {"exFAT", fsExFAT}, {"HFS", fsHFS}};
  FileSystemKind = fsUnknown;
  for (const auto& [name, kind] : byName)
    if (DiskInfo.FileSystemName == name) FileSystemKind = kind;
  if (!Stream_) return;

  // The boot-sector reads below may record an error. It is cleared afterwards only when none was
  // recorded before, so probing never leaves a new error behind.
  const bool hadError = GetErrorCode() != 0;
  // Kinds below fsFAT12 are unknown or FAT of unknown width. Offset 54 holds the FAT12/FAT16 type
  // text of a FAT boot sector, 82 the FAT32 one, and 3 the exFAT name.
  if (FileSystemKind < fsFAT12) {
    const std::string type = TextAt(*Stream_, 54, 8);
    if (type == "FAT12") FileSystemKind = fsFAT12;
    else if (type == "FAT16") FileSystemKind = fsFAT16;
  }
  if (FileSystemKind < fsFAT12 && TextAt(*Stream_, 82, 8) == "FAT32") FileSystemKind = fsFAT32;
  // exFAT is tried only when nothing matched, not for a FAT of unknown width.
  if (FileSystemKind == fsUnknown && TextAt(*Stream_, 3, 8) == "EXFAT") FileSystemKind = fsExFAT;
  if (!hadError) ClearError();
}

void TXDiskIO::DoOpen() {
  DiskInfo.Clear();
  Stream_ = TXBufDiskStream::Open(FileName(), kDefaultWindowSize, Mode());
  DiskInfo = static_cast<TXBufDiskStream&>(*Stream_).DiskInfo();
  DetectFileSystemKind();
}

bool TXDiskIO::DoReopen() { return Open(FileName(), Mode()); }

bool TXDiskIO::SaveToStream(TXStream& target) {
  return TXStreamIO::SaveToStream(target) && WriteDiskInfo(target);
}

bool TXDiskIO::WriteDiskInfo(TXStream& target) {
  const std::string xml = DiskInfo.DiskInfoToXml();
  return target.WriteExact(xml.data(), static_cast<int64_t>(xml.size()));
}

void TXFileDiskIO::DoOpen() {
  TrailerOffset_ = -1;
  int error = 0;
  std::unique_ptr<TXFileStream> file = TXFileStream::Open(
      FileName(), (Mode() & kModeWrite) ? TXFileAccess::ReadWrite : TXFileAccess::Read, error);
  if (!file) {
    // ENOENT maps to file not found, EACCES or EPERM to access denied, and anything else to a
    // general open failure.
    const int32_t code = error == ENOENT                      ? errFileNotFound
                         : error == EACCES || error == EPERM ? errFileAccessDenied
                                                              : errOpenFailed;
    SetErrorIfNone(code, error, FileName(), true);
  }
  Stream_ = std::make_unique<TXBufFileStream>(std::move(file), kDefaultWindowSize, FileName());
  const int64_t length = Stream_->GetSize();
  DiskInfo.Clear();
  DiskInfo.TotalBytes = DiskInfo.Size = length;

  static constexpr uint8_t kOpen[] = {'<', 'x', 'm', 'l', '>'};
  TXSearch search(Stream_.get());
  // The trailer starts at the first "<xml>" whose five bytes end by the last byte, searched from
  // 32 KiB before the end. For a 100000-byte image the search covers 67232 .. 99999; a shorter
  // image is searched from 0.
  const int64_t t =
      search.FindForward(kOpen, length - 1, std::max<int64_t>(0, length - kTrailerSearchSpan));
  TrailerOffset_ = t;
  if (t >= 0) {
    // Everything from the tag to the end goes to the parser. Size is set again afterwards so the
    // file's length stands whatever the trailer held.
    std::string text(static_cast<size_t>(length - t), '\0');
    ReadBytesAt(*Stream_, t, text.data(), length - t);
    DiskInfo.DiskInfoFromXml(text);
    DiskInfo.Size = length;
  }
  DetectFileSystemKind();
}
