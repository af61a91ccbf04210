/*
 * Implements a container laid out as a file header at the base, padded to a fixed first slot, then
 * a chain of slots, each holding either an end record or a link record followed by a group or
 * header record. Opening binds a stream and flags, then OpenOpened writes a fresh header, walks
 * the chain to find the append point, or reads the whole directory into the group list. Writing
 * goes through AddGroup, or through BeginHeader, AddResource once per table entry and EndHeader.
 * Each of these puts an end record in the current slot before its record, and then links the old
 * slot past the new bytes. Reading locates a resource by summing the stored sizes that follow its
 * header's table. Errors are recorded with SetErrorIfNone, so the earliest specific code survives
 * the generic code passed to Fail.
 */
#include "core/persistence/container.h"

#include <algorithm>
#include <cerrno>

#include "core/streams/byte_order.h"
#include "core/streams/crc32.h"
#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"
#include "core/engine/progress_intf.h"
#include "core/streams/sub_stream.h"

namespace {

// Takes the first two bytes of each string, so ("XX", "FQ") gives the four bytes X, X, F, Q.
TXRMagic MakeMagic(const char* base, const char* high) {
  return {static_cast<uint8_t>(base[0]), static_cast<uint8_t>(base[1]),
          static_cast<uint8_t>(high[0]), static_cast<uint8_t>(high[1])};
}

// Compares only the first four bytes; every caller passes an array of at least eight bytes.
bool HasMagic(std::span<const uint8_t> bytes, const TXRMagic& magic) {
  return std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Cuts a name to at most 50 bytes without splitting a UTF-8 character.
std::string CutName(const std::string& name) {
  // Example: if a two-byte character sits at bytes 49 and 50, byte 50 is a continuation byte
  // (10xxxxxx), so n steps back to 49, the lead byte, and 49 bytes are kept.
  if (name.size() <= kRMaxName) return name;
  size_t n = kRMaxName;
  while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// The magic, CRC and body of a record.
template <size_t N>
std::vector<uint8_t> Record(const TXRMagic& magic, const std::array<uint8_t, N>& body) {
  // Layout: four magic bytes, then the little-endian CRC of the body at offset 4, then the body
  // from offset 8.
  std::vector<uint8_t> r(8 + N);
  std::copy(magic.begin(), magic.end(), r.begin());
  PutLE<uint32_t>(r, 4, Crc32(body));
  std::copy(body.begin(), body.end(), r.begin() + 8);
  return r;
}

}  // namespace

// --- directory objects ---

int64_t TXRHeaderObject::RecordSize() const {
  // The fixed record followed by one table entry per resource; resource bytes are not counted.
  return kRHeaderRecordSize + static_cast<int64_t>(Table.size()) * kRResRecSize;
}

// Resources lie back to back right after the table. For a header at 100 with stored sizes 10 and
// 20, index 2 is at 100 + RecordSize() + 30. An index past the table gives the end of the last
// resource.
int64_t TXRHeaderObject::ResourceOffset(size_t index) const {
  int64_t at = Offset + RecordSize();
  for (size_t i = 0; i < index && i < Table.size(); ++i) {
    if (Table[i].Size < 0 || Table[i].Size > INT64_MAX - at) return -1;
    at += Table[i].Size;
  }
  return at;
}

TXRGroupObject* TXRGroupList::FindByName(const std::string& name) {
  // Names are cut when a group is added, so the lookup must cut too, or a long name would never
  // match.
  const std::string stored = CutName(name);
  if (Current_ != nullptr && Current_->Body.Name == stored) return Current_;
  for (const auto& g : Items_) {
    if (g->Body.Name == stored) {
      Current_ = g.get();
      return Current_;
    }
  }
  return nullptr;
}

TXRGroupObject* TXRGroupList::FindById(uint32_t id) const {
  for (const auto& g : Items_)
    if (g->Body.Id == id) return g.get();
  return nullptr;
}

// An empty list gives 1. Ids read from a file may have gaps; only the largest one matters.
uint32_t TXRGroupList::NextFreeId() const {
  uint32_t largest = 0;
  for (const auto& g : Items_) largest = std::max(largest, g->Body.Id);
  return std::max<uint32_t>(largest + 1, 1);
}

// Adding does not change the current group.
TXRGroupObject* TXRGroupList::Add(std::unique_ptr<TXRGroupObject> group) {
  Items_.push_back(std::move(group));
  return Items_.back().get();
}

void TXRGroupList::Clear() {
  Items_.clear();
  Current_ = nullptr;
}

// --- shared state and opening ---

TXRStream::TXRStream() = default;
TXRStream::~TXRStream() = default;

// Always returns false, so callers can write `return Fail(...)`.
bool TXRStream::Fail(int32_t code, bool raise) {
  SetErrorIfNone(code, 0, {}, raise);
  return false;
}

bool TXRStream::OpenStream(TXOpenFlags flags, TXStream& stream, int64_t base,
                           IXProgress* progress, bool raise) {
  // Closing first ensures that no group, header in progress or owned file from an earlier open
  // survives.
  ClearError();
  CloseContainer();
  if (base < 0) return Fail(errContainerRead, raise);
  Stream_ = &stream;
  // Open_ must be set before OpenOpened, because Writable() and ReadDirectory() both require it.
  Open_ = true;
  Flags_ = flags;
  Base_ = base;
  if (OpenOpened(progress, false)) return true;
  return Fail(errContainerRead, raise);
}

// The flags pick the file mode. ocCreate inside a file (base not 0) opens the file, or creates it
// if it does not exist. ocCreate at base 0 replaces the whole file. ocAppend opens or creates.
// ocWrite needs an existing file opened read/write. Otherwise the file is opened read-only.
bool TXRStream::OpenFile(TXOpenFlags flags, const std::string& fileName, int64_t base,
                         IXProgress* progress, bool raise) {
  ClearError();
  CloseContainer();
  int error = 0;
  std::unique_ptr<TXFileStream> file;
  // New files go through the output module: never through a link, replaced
  // whole when the container is closed, removed when it never gets there.
  const auto create = [&](TXOutputMode mode) {
    file = TXOutputFile::Create(fileName, mode);
    // A failed create leaves its system error in the error record, and that code is copied here.
    if (!file) error = GetError().SystemCode;
  };
  const auto openOrCreate = [&] {
    file = TXFileStream::Open(fileName, TXFileAccess::ReadWrite, error);
    if (!file && error == ENOENT) create(TXOutputMode::CreateNew);
  };
  if (flags.Contains(TXOpenFlag::ocCreate) && base != 0) {
    openOrCreate();
  } else if (flags.Contains(TXOpenFlag::ocCreate)) {
    create(TXOutputMode::Replace);
  } else if (flags.Contains(TXOpenFlag::ocAppend)) {
    openOrCreate();
  } else if (flags.Contains(TXOpenFlag::ocWrite)) {
    file = TXFileStream::Open(fileName, TXFileAccess::ReadWrite, error);
  } else {
    file = TXFileStream::Open(fileName, TXFileAccess::Read, error);
  }
  if (!file) {
    SetError(errContainerRead, error, fileName, raise);
    return false;
  }
  // The file stays in a local variable until OpenStream succeeds, because OpenStream's own
  // CloseContainer would otherwise free it through OwnedStream_.
  TXStream& stream = *file;
  const bool ok = OpenStream(flags, stream, base, progress, false);
  if (ok) {
    OwnedStream_ = std::move(file);
    return true;
  }
  // A failed open of a file leaves the container closed.
  CloseContainer();
  return Fail(errContainerRead, raise);
}

void TXRStream::CloseContainer() {
  Groups_.Clear();
  Writing_.reset();
  WritingGroup_ = nullptr;
  Added_ = 0;
  LastCount_ = 0;
  // Only streams made by TXOutputFile::Create are committed here; a file opened with
  // TXFileStream::Open is simply freed.
  if (auto* created = dynamic_cast<TXOutputFile*>(OwnedStream_.get()); created != nullptr && !created->Commit())
    SetError(errContainerWrite, created->Error(), created->Target());
  OwnedStream_.reset();
  Stream_ = nullptr;
  // The commit must come before OwnedStream_ is reset, because the reset frees the output file.
  FileHeader = TXRFileHeader{};
  Flags_ = {};
  Base_ = 0;
  WritePos_ = 0;
  Open_ = false;
  Appending_ = false;
  EndSeen_ = false;
  Damaged_ = false;
}

bool TXRStream::AddResource(int32_t id, TXStream& source, IXProgress* progress, bool raise) {
  // Position 0 and the stream's full size.
  return AddResource(id, source, 0, source.GetSize(), progress, raise);
}

bool TXRStream::ReadResource(const std::string& groupName, size_t headerIndex, size_t index,
                             TXStream& destination, IXProgress* progress, bool raise) {
  // A successful lookup also makes the group current.
  TXRGroupObject* group = Groups_.FindByName(groupName);
  if (group == nullptr || headerIndex >= group->Headers.size())
    return Fail(errContainerRead, raise);
  return ReadResource(*group->Headers[headerIndex], index, destination, progress, raise);
}

bool TXRStream::ReadResource(const std::string& groupName, size_t headerIndex, size_t index,
                             int32_t expectedId, TXStream& destination, IXProgress* progress,
                             bool raise) {
  TXRGroupObject* group = Groups_.FindByName(groupName);
  if (group == nullptr || headerIndex >= group->Headers.size())
    return Fail(errContainerRead, raise);
  const TXRHeaderObject& header = *group->Headers[headerIndex];
  // Compressed and raw storage of the same resource differ only in the id's sign.
  if (index >= header.Table.size() ||
      std::abs(int64_t{header.Table[index].Id}) != std::abs(int64_t{expectedId}))
    return Fail(errContainerRead, raise);
  return ReadResource(header, index, destination, progress, raise);
}

bool TXRStream::WriteResource(const std::string& groupName, uint32_t kind, int32_t id,
                              TXStream& source, IXProgress* progress, bool raise) {
  // Wraps each stage in a progress section of the given share. The shares are 10, 80 and 10
  // percent.
  const auto step = [&](uint8_t percent, auto&& f) {
    if (progress != nullptr) progress->BeginSection(percent);
    const bool ok = f();
    if (progress != nullptr) progress->EndSection();
    return ok;
  };
  // The && chain stops at the first failure. A count of 1 means the single AddResource fills the
  // table.
  return step(10, [&] { return BeginHeader(groupName, kind, 1, raise); }) &&
         step(80, [&] { return AddResource(id, source, 0, source.GetSize(), progress, raise); }) &&
         step(10, [&] { return EndHeader(raise); });
}

// --- the Q format ---

TXQStream::TXQStream() { SetMagics(); }

void TXQStream::SetMagics() {
  // All five magics share the base "XX" and differ only in the high pair.
  FileMagic_ = MakeMagic("XX", "FQ");
  LinkMagic_ = MakeMagic("XX", "NQ");
  GroupMagic_ = MakeMagic("XX", "GQ");
  HeaderMagic_ = MakeMagic("XX", "HQ");
  EndMagic_ = MakeMagic("XX", "EQ");
}

int64_t TXQStream::StreamEnd() const { return Stream_->GetSize() - Base_; }

bool TXQStream::Writable() const { return Open_ && Flags_.Contains(TXOpenFlag::ocWrite); }

bool TXQStream::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  // Offsets are relative to the base, and the seek must land exactly on the target before any
  // bytes go out.
  return Stream_->Seek(Base_ + offset, TXSeekOrigin::Beginning) == Base_ + offset &&
         Stream_->WriteExact(bytes);
}

bool TXQStream::ReadAt(int64_t offset, std::span<uint8_t> bytes) {
  return Stream_->Seek(Base_ + offset, TXSeekOrigin::Beginning) == Base_ + offset &&
         Stream_->ReadExact(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool TXQStream::WriteEnd(int64_t offset) { return WriteAt(offset, EncodeEnd(EndMagic_)); }

bool TXQStream::Link(int64_t next) {
  // The new end record goes down before the link that makes it reachable, so an
  // interrupted append leaves the old chain ending where it did.
  if (!WriteEnd(next) || !WriteAt(WritePos_, EncodeLink(LinkMagic_, next))) return false;
  // The new end record's slot becomes the write position; the next record's link will overwrite
  // it.
  WritePos_ = next;
  return true;
}

bool TXQStream::WriteFileHeader() {
  // The owner fields come from ExpectedHeader; only the version is fixed here.
  FileHeader = ExpectedHeader;
  FileHeader.Version = 1;
  const auto body = EncodeFileHeader(FileHeader);
  std::vector<uint8_t> bytes = Record(FileMagic_, body);
  // Zero padding makes the first chain slot start at kRFirstSlot whatever the header body's size.
  bytes.resize(kRFirstSlot, 0);
  if (!WriteAt(0, bytes)) return false;
  // Whatever followed in the stream belonged to an older container.
  if (Stream_->GetSize() > Base_ + kRFirstSlot) Stream_->SetSize(Base_ + kRFirstSlot);
  // No end record is written here. A new container stays without one until its first group or
  // header is added.
  WritePos_ = kRFirstSlot;
  return true;
}

// The checks run in this order: read, magic, version, CRC, then OnCheckHeader. Each uses
// SetErrorIfNone, so the first failing check's code stays and the final errContainerVersion
// applies only if nothing was recorded.
bool TXQStream::CheckFileHeader(bool raise) {
  std::array<uint8_t, kRFileHeaderSize> bytes{};
  bool ok = false;
  if (!ReadAt(0, bytes)) {
    SetErrorIfNone(errContainerRead);
  } else if (!HasMagic(bytes, FileMagic_)) {
    SetErrorIfNone(errContainerMismatch);
  } else {
    const auto body = std::span<const uint8_t>(bytes).subspan<8, kRFileHeaderBodySize>();
    const TXRFileHeader header = DecodeFileHeader(body);
    if (header.Version != 1) {
      SetErrorIfNone(errContainerVersion);
    } else if (GetLE<uint32_t>(bytes, 4) != Crc32(body)) {
      SetErrorIfNone(errContainerMismatch);
    } else {
      FileHeader = header;
      // The event sees FileHeader already filled in, and can refuse the file by returning false.
      ok = !OnCheckHeader || OnCheckHeader(*this);
      if (!ok) SetErrorIfNone(errContainerVersion);
    }
  }
  if (ok) return true;
  CloseContainer();
  return Fail(errContainerVersion, raise);
}

bool TXQStream::OpenOpened(IXProgress* progress, bool raise) {
  if (Flags_.Contains(TXOpenFlag::ocCreate)) {
    return WriteFileHeader() || Fail(errContainerWrite, raise);
  }
  if (Flags_.Contains(TXOpenFlag::ocAppend)) {
    // An empty stream, or one that ends at the base, is treated as a new container.
    if (StreamEnd() <= 0) return WriteFileHeader() || Fail(errContainerWrite, raise);
    Appending_ = true;
    if (!CheckFileHeader(raise)) return false;
    // The directory is walked too: new groups need free ids, and the next record must go
    // where the readable chain ends. Past a broken link nothing can be read back, so a new
    // record goes there rather than after bytes no walk reaches.
    WalkChain(progress);
    ClearError();
    Damaged_ = false;
    return true;
  }
  return ReadDirectory(progress, raise);
}

bool TXQStream::ReadDirectory(IXProgress* progress, bool raise) {
  Groups_.Clear();
  EndSeen_ = false;
  Damaged_ = false;
  // The header check runs with raise false, so only the Fail below throws.
  if (!Open_ || !CheckFileHeader(false)) return Fail(errContainerVersion, raise);
  if (!WalkChain(progress)) return Fail(errContainerDamaged, raise);
  // A missing end record is recorded but is not a failure; a chain may also end at the stream's
  // end or at a link to 0.
  if (!EndSeen_) SetErrorIfNone(errContainerNoEnd);
  return true;
}

bool TXQStream::WalkChain(IXProgress* progress) {
  const int64_t end = StreamEnd();
  int64_t position = kRFirstSlot;
  // Every exit goes through here, so WritePos_ always ends at the slot where the walk stopped,
  // which is where an append writes next.
  const auto stop = [&](bool ok) {
    WritePos_ = position;
    if (!ok) {
      Damaged_ = true;
      SetErrorIfNone(errContainerDamaged);
    }
    return ok;
  };
  // Every step moves forward by at least a link and a record prefix, so the walk ends.
  while (position < end) {
    std::array<uint8_t, kRLinkSize> link{};
    // A tail shorter than a link is an append cut short before its record went down.
    if (end - position < kRLinkSize) return stop(true);
    if (!ReadAt(position, link)) return stop(false);
    // An end record ends the walk successfully.
    if (HasMagic(link, EndMagic_)) {
      EndSeen_ = true;
      return stop(true);
    }
    // Anything other than a link or end record in a slot is a broken chain.
    if (!HasMagic(link, LinkMagic_)) {
      SetErrorIfNone(errContainerMismatch);
      return stop(false);
    }
    // The next slot's offset sits at bytes 8 to 15 of the link. It is relative to the base.
    const auto next = GetLE<int64_t>(link, 8);
    // A link to 0 ends the chain cleanly; it is accepted before the CRC is checked.
    if (next == 0) return stop(true);
    // The link's CRC covers only the bytes from offset 8.
    if (GetLE<uint32_t>(link, 4) != Crc32(std::span<const uint8_t>(link).subspan(8))) {
      SetErrorIfNone(errContainerMismatch);
      return stop(false);
    }
    const int64_t record = position + kRLinkSize;
    // The next slot must lie past this record's 8-byte prefix and inside the stream; this keeps
    // every step moving forward.
    if (next <= record + 8 || next > end) return stop(false);
    std::array<uint8_t, 8> prefix{};
    if (!ReadAt(record, prefix)) return stop(false);
    // Records with other magics are skipped. A bad group or header record records an error but
    // does not stop the walk.
    if (HasMagic(prefix, GroupMagic_)) {
      ReadGroupRecord(record, next);
    } else if (HasMagic(prefix, HeaderMagic_)) {
      ReadHeaderRecord(record, next);
    }
    position = next;
    // Example: position 2000 of an end at 8000 reports 250 permille.
    if (progress != nullptr && end > 0)
      progress->SetPermille(static_cast<uint16_t>(std::min<int64_t>(position * 1000 / end, 1000)));
  }
  return stop(true);
}

bool TXQStream::ReadGroupRecord(int64_t offset, int64_t limit) {
  std::array<uint8_t, kRGroupRecordSize> bytes{};
  // `limit` is the next slot, so the fixed record must fit before it.
  if (limit - offset < kRGroupRecordSize || !ReadAt(offset, bytes)) {
    SetErrorIfNone(errContainerRead);
    return false;
  }
  const auto body = std::span<const uint8_t>(bytes).subspan<8, kRGroupBodySize>();
  if (GetLE<uint32_t>(bytes, 4) != Crc32(body)) {
    SetErrorIfNone(errContainerMismatch);
    return false;
  }
  const TXRGroupBody decoded = DecodeGroupBody(body);
  const int64_t dataStart = offset + kRGroupRecordSize;
  // The compressed data must fit between the record and the next slot.
  if (decoded.StoredSize < 0 || decoded.StoredSize > limit - dataStart) {
    SetErrorIfNone(errContainerRead);
    return false;
  }
  TXRGroupObject* group = Groups_.FindById(decoded.Id);
  // A group read from a record has a nonzero offset, because a record always follows a link. Only
  // a placeholder (offset 0) gets filled in, and it keeps the headers already attached to it.
  if (group != nullptr && !group->IsPlaceholder()) return true;  // the first one wins
  if (group == nullptr) group = Groups_.Add(std::make_unique<TXRGroupObject>());
  group->Body = decoded;
  group->Offset = offset;
  group->Data.SetSize(0);
  bool ok = true;
  if (decoded.StoredSize > 0) {
    // The window exposes only the stored bytes, and inflation stops at MaxInflatedSize.
    TXSubStream window(Stream_, decoded.StoredSize, Base_ + dataStart);
    window.Seek(0, TXSeekOrigin::Beginning);
    ok = InflateInto(window, group->Data, MaxInflatedSize);
    if (ok) {
      group->Data.SetPosition(0);
      // The CRC covers the inflated data. An empty CRC result compares unequal and counts as a
      // mismatch.
      ok = Crc32OfStream(group->Data, group->Data.GetSize()) == decoded.DataCrc;
    }
    group->Data.SetPosition(0);
  }
  // A group that fails its check stays in the list with its name and id, marked not Valid.
  group->Valid = ok;
  if (!ok) SetErrorIfNone(errContainerMismatch);
  return ok;
}

bool TXQStream::ReadHeaderRecord(int64_t offset, int64_t limit) {
  std::array<uint8_t, kRHeaderRecordSize> bytes{};
  if (limit - offset < kRHeaderRecordSize || !ReadAt(offset, bytes)) {
    SetErrorIfNone(errContainerRead);
    return false;
  }
  const auto body = std::span<const uint8_t>(bytes).subspan<8, kRHeaderBodySize>();
  if (GetLE<uint32_t>(bytes, 4) != Crc32(body)) {
    SetErrorIfNone(errContainerMismatch);
    return false;
  }
  auto header = std::make_unique<TXRHeaderObject>();
  header->Body = DecodeHeaderBody(body);
  header->Offset = offset;
  // The table must lie before the next slot; this bounds the allocation by the file.
  const int64_t tableSize = int64_t{header->Body.Count} * kRResRecSize;
  if (tableSize > limit - offset - kRHeaderRecordSize) {
    SetErrorIfNone(errContainerRead);
    return false;
  }
  std::vector<uint8_t> table(static_cast<size_t>(tableSize));
  if (!ReadAt(offset + kRHeaderRecordSize, table)) {
    SetErrorIfNone(errContainerRead);
    return false;
  }
  // The table has its own CRC in the body, separate from the record CRC checked above.
  if (Crc32(table) != header->Body.TableCrc) {
    SetErrorIfNone(errContainerMismatch);
    return false;
  }
  header->Table.reserve(header->Body.Count);
  // Each entry is decoded from its own kRResRecSize slice of the table.
  for (size_t i = 0; i < header->Body.Count; ++i)
    header->Table.push_back(
        DecodeResRec(std::span<const uint8_t>(table).subspan(i * kRResRecSize).first<kRResRecSize>()));
  header->Valid = true;
  // A header that fails any check above is dropped and never attached to a group.
  TXRGroupObject* group = Groups_.FindById(header->Body.GroupId);
  if (group == nullptr) {
    // Headers may come before their group record; a later group record fills this in.
    auto placeholder = std::make_unique<TXRGroupObject>();
    placeholder->Valid = true;
    placeholder->Body.Id = header->Body.GroupId;
    group = Groups_.Add(std::move(placeholder));
  }
  group->Headers.push_back(std::move(header));
  return true;
}

// --- writing ---

bool TXQStream::AddGroup(const std::string& name, TXStream* data, IXProgress* progress,
                         bool raise) {
  ClearError();
  // No group can be added while a header is open, because that header's resources are being
  // written past the current slot.
  if (!Writable() || Writing_) return Fail(errContainerWrite, raise);
  // A name that already exists counts as success and writes nothing.
  if (Groups_.FindByName(name) != nullptr) return true;
  // The slot holds an end record while the group record goes down, so an interrupted write leaves
  // the chain ending here.
  if (!WriteEnd(WritePos_)) return Fail(errContainerWrite, raise);
  auto group = std::make_unique<TXRGroupObject>();
  // The record goes directly after the link that will occupy the current slot.
  group->Offset = WritePos_ + kRLinkSize;
  group->Valid = true;
  group->Body.Id = Groups_.NextFreeId();
  group->Body.Name = CutName(name);
  if (data != nullptr) {
    data->SetPosition(0);
    group->Data.CopyFrom(*data, 0);
    group->Data.SetPosition(0);
  }
  const int64_t size = group->Data.GetSize();
  TXMemoryStream packed;
  if (size > 0) {
    // The CRC is taken over the uncompressed data; ReadGroupRecord checks it after inflating.
    const auto crc = Crc32OfStream(group->Data, size);
    if (!crc) return Fail(errContainerChecksum, raise);
    group->Body.DataCrc = *crc;
    group->Data.SetPosition(0);
    if (DeflateInto(group->Data, size, packed, CompressionLevel, progress) < 0)
      return Fail(errContainerWrite, raise);
    group->Data.SetPosition(0);
  }
  // Without data, nothing is compressed and StoredSize is 0.
  group->Body.StoredSize = packed.GetSize();
  std::vector<uint8_t> bytes = Record(GroupMagic_, EncodeGroupBody(group->Body));
  bytes.insert(bytes.end(), packed.Bytes().begin(), packed.Bytes().end());
  // The link points just past the record and its compressed data.
  if (!WriteAt(group->Offset, bytes) ||
      !Link(group->Offset + kRGroupRecordSize + group->Body.StoredSize))
    return Fail(errContainerWrite, raise);
  // The new group becomes current, so a following BeginHeader with the same name finds it without
  // a scan.
  Groups_.SetCurrent(Groups_.Add(std::move(group)));
  return true;
}

bool TXQStream::BeginHeader(const std::string& groupName, uint32_t kind, uint16_t count,
                            bool raise) {
  ClearError();
  if (!Writable() || Writing_) return Fail(errContainerWrite, raise);
  TXRGroupObject* group = Groups_.FindByName(groupName);
  if (group == nullptr) return Fail(errContainerWrite, raise);
  // Same end-record guard as in AddGroup.
  if (!WriteEnd(WritePos_)) return Fail(errContainerWrite, raise);
  auto header = std::make_unique<TXRHeaderObject>();
  header->Offset = WritePos_ + kRLinkSize;
  header->Valid = true;
  header->Body.GroupId = group->Body.Id;
  header->Body.Kind = kind;
  header->Body.Count = count;
  // The table is written now as zeroed entries with a matching CRC; EndHeader rewrites it with the
  // real entries.
  header->Table.assign(count, TXRResRec{});
  std::vector<uint8_t> table(size_t{count} * kRResRecSize, 0);
  header->Body.TableCrc = Crc32(table);
  std::vector<uint8_t> bytes = Record(HeaderMagic_, EncodeHeaderBody(header->Body));
  bytes.insert(bytes.end(), table.begin(), table.end());
  if (!WriteAt(header->Offset, bytes)) return Fail(errContainerWrite, raise);
  // The first resource goes right after the table, which is where ResourceOffset(0) looks.
  ResourceEnd_ = header->Offset + header->RecordSize();
  // The header stays in Writing_ until EndHeader. WritingGroup_ points into Groups_ and stays
  // valid until the groups are cleared.
  Writing_ = std::move(header);
  WritingGroup_ = group;
  Added_ = 0;
  return true;
}

bool TXQStream::AddResource(int32_t id, TXStream& source, int64_t position, int64_t size,
                            IXProgress* progress, bool raise) {
  ClearError();
  // Added_ indexes the next table entry. Once `count` resources have been added, any more are
  // refused.
  if (!Writable() || !Writing_ || Added_ >= Writing_->Table.size() || size < 0 || position < 0)
    return Fail(errContainerWrite, raise);
  TXRResRec& entry = Writing_->Table[Added_];
  entry.Id = id;
  if (source.Seek(position, TXSeekOrigin::Beginning) != position)
    return Fail(errContainerChecksum, raise);
  // The CRC is over the raw source bytes; ReadResource compares it with the bytes it rebuilds.
  const auto crc = Crc32OfStream(source, size);
  if (!crc) return Fail(errContainerChecksum, raise);
  entry.Crc = *crc;
  entry.Size = 0;
  if (size > 0) {
    source.SetPosition(position);
    if (Stream_->Seek(Base_ + ResourceEnd_, TXSeekOrigin::Beginning) != Base_ + ResourceEnd_)
      return Fail(errContainerWrite, raise);
    // A negative id stores the bytes compressed; any other id copies them raw, and the copy must
    // move all `size` bytes. Example: id -3 with 1000 bytes that deflate to 400 gives a Size of
    // 400.
    const int64_t stored = id < 0 ? DeflateInto(source, size, *Stream_, CompressionLevel, progress)
                                  : Stream_->CopyFrom(source, size);
    if (stored < 0 || (id >= 0 && stored != size)) return Fail(errContainerWrite, raise);
    entry.Size = stored;
  }
  // ResourceEnd_ advances by the stored size, matching the sums in ResourceOffset. A size of 0
  // writes nothing.
  ResourceEnd_ += entry.Size;
  ++Added_;
  return true;
}

bool TXQStream::EndHeader(bool raise) {
  ClearError();
  if (!Writable() || !Writing_) return Fail(errContainerWrite, raise);
  std::vector<uint8_t> table;
  table.reserve(Writing_->Table.size() * kRResRecSize);
  for (const TXRResRec& r : Writing_->Table) {
    const auto b = EncodeResRec(r);
    table.insert(table.end(), b.begin(), b.end());
  }
  // Entries that were never added stay zeroed, so the CRC covers them as written.
  Writing_->Body.TableCrc = Crc32(table);
  std::vector<uint8_t> bytes = Record(HeaderMagic_, EncodeHeaderBody(Writing_->Body));
  bytes.insert(bytes.end(), table.begin(), table.end());
  // The header leaves Writing_ before the writes. If a write fails it is dropped, and a new header
  // can begin.
  std::unique_ptr<TXRHeaderObject> header = std::move(Writing_);
  // The header record is rewritten in place, and the link then points past the last resource.
  if (!WriteAt(header->Offset, bytes) || !Link(ResourceEnd_)) return Fail(errContainerWrite, raise);
  WritingGroup_->Headers.push_back(std::move(header));
  WritingGroup_ = nullptr;
  return true;
}

// --- reading resources ---

bool TXQStream::ReadResource(const TXRHeaderObject& header, size_t index, TXStream& destination,
                             IXProgress* progress, bool raise) {
  // Reading needs ocRead, whatever other flags are set.
  if (!Open_ || !Flags_.Contains(TXOpenFlag::ocRead) || index >= header.Table.size())
    return Fail(errContainerRead, raise);
  // This is set before the checks below, so it reflects the header even when the read then fails.
  LastCount_ = header.Body.Count;
  const TXRResRec& entry = header.Table[index];
  const int64_t at = header.ResourceOffset(index);
  // The stored bytes must lie wholly inside the stream.
  if (at < 0 || entry.Size < 0 || entry.Size > StreamEnd() - at) return Fail(errContainerRead, raise);
  // The destination is emptied first, so on success it holds only this resource.
  destination.SetSize(0);
  destination.SetPosition(0);
  if (entry.Size > 0) {
    bool ok;
    if (entry.Id < 0) {
      TXSubStream window(Stream_, entry.Size, Base_ + at);
      window.Seek(0, TXSeekOrigin::Beginning);
      // A negative id means compressed; inflation reads only this resource's window and stops at
      // MaxInflatedSize.
      ok = InflateInto(window, destination, MaxInflatedSize, progress);
    } else {
      ok = Stream_->Seek(Base_ + at, TXSeekOrigin::Beginning) == Base_ + at &&
           destination.CopyFrom(*Stream_, entry.Size) == entry.Size;
    }
    if (!ok) return Fail(errContainerRead, raise);
  }
  destination.SetPosition(0);
  // The CRC is taken over the rebuilt bytes, matching AddResource's CRC of the source. An empty
  // result gives 40 and a different value gives 41.
  const auto crc = Crc32OfStream(destination, destination.GetSize());
  destination.SetPosition(0);
  if (!crc) return Fail(errContainerChecksum, raise);
  if (*crc != entry.Crc) return Fail(errContainerMismatch, raise);
  return true;
}
