// The chunked container: a CRC-protected chain of group and header records with resources.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/persistence/container_records.h"
#include "core/object/flags.h"
#include "core/persistence/persistent.h"
#include "core/streams/stream.h"
#include "core/streams/zlib_streams.h"

class IXProgress;

// How a container is opened.
enum class TXOpenFlag {
  ocCreate,  // write a new container at the base
  ocAppend,  // add to an existing container, or create one
  ocRead,    // resources may be read
  ocWrite,   // records may be written
};
using TXOpenFlags = TXFlags<TXOpenFlag>;

// Error codes of the container.
inline constexpr int32_t errContainerChecksum = 40;
inline constexpr int32_t errContainerMismatch = 41;
inline constexpr int32_t errContainerVersion = 42;
inline constexpr int32_t errContainerRead = 44;
inline constexpr int32_t errContainerWrite = 45;
inline constexpr int32_t errContainerDamaged = 46;
inline constexpr int32_t errContainerNoEnd = 47;

// A record of the directory.
class TXRObject {
 public:
  virtual ~TXRObject() = default;
  // Offset of the record relative to the container's base; 0 for a placeholder group.
  int64_t Offset = 0;
  // Read with a matching checksum, or written.
  bool Valid = false;
  // The record's length in the file, without what follows it.
  virtual int64_t RecordSize() const = 0;
};

// A header record with its resource table.
class TXRHeaderObject : public TXRObject {
 public:
  // The decoded body.
  TXRHeaderBody Body;
  // The resource table, Body.Count entries.
  std::vector<TXRResRec> Table;
  int64_t RecordSize() const override;
  // Offset (relative to the base) of resource `index`'s stored bytes; -1 when a
  // stored size before it is negative or the sum overflows.
  int64_t ResourceOffset(size_t index) const;
};
using TXQHeaderObject = TXRHeaderObject;
using TXRHeaderList = std::vector<std::unique_ptr<TXRHeaderObject>>;

// A group record with its data and its headers.
class TXRGroupObject : public TXRObject {
 public:
  // The decoded body.
  TXRGroupBody Body;
  // The group's uncompressed data.
  TXMemoryStream Data;
  // The group's headers in file order.
  TXRHeaderList Headers;
  int64_t RecordSize() const override { return kRGroupRecordSize; }
  // A group created for headers whose group record was not (yet) seen.
  bool IsPlaceholder() const { return Offset == 0; }
};
using TXQGroupObject = TXRGroupObject;

// The container's groups, remembering the one last found by name.
class TXRGroupList {
 public:
  // The group with that exact name (the current group is tried first); it becomes current.
  TXRGroupObject* FindByName(const std::string& name);
  // The group with that id, or null.
  TXRGroupObject* FindById(uint32_t id) const;
  // Largest id + 1, at least 1.
  uint32_t NextFreeId() const;
  // Appends a group and returns it.
  TXRGroupObject* Add(std::unique_ptr<TXRGroupObject> group);
  // The group last found by name, or null.
  TXRGroupObject* Current() const { return Current_; }
  // Makes `group` the current one.
  void SetCurrent(TXRGroupObject* group) { Current_ = group; }
  // Groups in file order.
  const std::vector<std::unique_ptr<TXRGroupObject>>& Items() const { return Items_; }
  // Drops every group.
  void Clear();

 private:
  std::vector<std::unique_ptr<TXRGroupObject>> Items_;
  TXRGroupObject* Current_ = nullptr;
};

// Abstract container: shared state, opening and the resource conveniences.
// Every operation returns false on failure with the code in the thread's error record;
// `raise` makes a failure throw EXError instead.
class TXRStream : public TXPersistent {
 public:
  // Asked after the file header was verified; return false to refuse the file.
  using TXCheckHeaderEvent = std::function<bool(TXRStream& container)>;

  TXRStream();
  ~TXRStream() override;

  // Closes what was open, then opens `stream` (borrowed) with the container at `base`.
  bool OpenStream(TXOpenFlags flags, TXStream& stream, int64_t base,
                  IXProgress* progress = nullptr, bool raise = false);
  // Closes what was open, then opens the file in the mode the flags call for.
  bool OpenFile(TXOpenFlags flags, const std::string& fileName, int64_t base,
                IXProgress* progress = nullptr, bool raise = false);
  // Frees an owned file, drops the directory and resets the state. A file that
  // OpenFile created is put in place now; when that fails, code 45 is recorded.
  void CloseContainer();

  // Reads and checks the file header, then walks the chain into the group list.
  virtual bool ReadDirectory(IXProgress* progress = nullptr, bool raise = false) = 0;
  // Appends a group unless one of that name exists; `data` may be null.
  virtual bool AddGroup(const std::string& name, TXStream* data, IXProgress* progress = nullptr,
                        bool raise = false) = 0;
  // Starts a header of `kind` with `count` resources in the named group.
  virtual bool BeginHeader(const std::string& groupName, uint32_t kind, uint16_t count,
                           bool raise = false) = 0;
  // Adds the next resource from `size` bytes of `source` at `position`.
  virtual bool AddResource(int32_t id, TXStream& source, int64_t position, int64_t size,
                           IXProgress* progress = nullptr, bool raise = false) = 0;
  // Adds the next resource from the whole of `source`.
  bool AddResource(int32_t id, TXStream& source, IXProgress* progress = nullptr,
                   bool raise = false);
  // Completes the header begun last and links it into the chain.
  virtual bool EndHeader(bool raise = false) = 0;
  // Replaces the contents of `destination` with resource `index` of `header`.
  virtual bool ReadResource(const TXRHeaderObject& header, size_t index, TXStream& destination,
                            IXProgress* progress = nullptr, bool raise = false) = 0;
  // Reads resource `index` of header `headerIndex` of the named group.
  bool ReadResource(const std::string& groupName, size_t headerIndex, size_t index,
                    TXStream& destination, IXProgress* progress = nullptr, bool raise = false);
  // Same, failing unless the stored id's absolute value equals |expectedId|.
  bool ReadResource(const std::string& groupName, size_t headerIndex, size_t index,
                    int32_t expectedId, TXStream& destination, IXProgress* progress = nullptr,
                    bool raise = false);
  // Writes a header with exactly one resource taken from the whole of `source`.
  bool WriteResource(const std::string& groupName, uint32_t kind, int32_t id, TXStream& source,
                     IXProgress* progress = nullptr, bool raise = false);

  // The owner fields written into a new container's file header (Version is forced to 1).
  TXRFileHeader ExpectedHeader;
  // The file header last read or written.
  TXRFileHeader FileHeader;
  // Raised after the file header was read and verified.
  TXCheckHeaderEvent OnCheckHeader;
  // Level for compressed resources and group data.
  TXCompressionLevel CompressionLevel = TXCompressionLevel::clDefault;
  // Most bytes a compressed resource or group data may inflate to.
  int64_t MaxInflatedSize = int64_t{256} << 20;

  // The groups read or written.
  TXRGroupList& Groups() { return Groups_; }
  // True while a stream is open.
  bool IsOpen() const { return Open_; }
  // True when the container was opened to add to an existing one.
  bool IsAppending() const { return Appending_; }
  // True when the directory walk met an end record.
  bool EndRecordSeen() const { return EndSeen_; }
  // True when the directory walk failed part way.
  bool IsDamaged() const { return Damaged_; }
  // The flags of the open.
  TXOpenFlags OpenFlags() const { return Flags_; }
  // Where the container starts in its stream.
  int64_t BaseOffset() const { return Base_; }
  // The slot (relative to the base) where the next link or end record goes.
  int64_t WritePosition() const { return WritePos_; }
  // The resource count of the header last read from.
  uint16_t LastResourceCount() const { return LastCount_; }
  // The open stream, or null.
  TXStream* Stream() const { return Stream_; }

 protected:
  // Sets the five magics from the two-byte base "XX".
  virtual void SetMagics() = 0;
  // The open after the stream is there: header, append handling or directory.
  virtual bool OpenOpened(IXProgress* progress, bool raise) = 0;
  // Records `code` unless an earlier one was recorded; returns false.
  static bool Fail(int32_t code, bool raise);

  TXRMagic FileMagic_{}, LinkMagic_{}, GroupMagic_{}, HeaderMagic_{}, EndMagic_{};
  TXRGroupList Groups_;
  std::unique_ptr<TXStream> OwnedStream_;
  TXStream* Stream_ = nullptr;
  TXOpenFlags Flags_;
  int64_t Base_ = 0;
  int64_t WritePos_ = 0;
  bool Open_ = false;
  bool Appending_ = false;
  bool EndSeen_ = false;
  bool Damaged_ = false;
  std::unique_ptr<TXRHeaderObject> Writing_;
  TXRGroupObject* WritingGroup_ = nullptr;
  uint16_t Added_ = 0;
  uint16_t LastCount_ = 0;
};

// The container format every filer uses.
class TXQStream : public TXRStream {
 public:
  TXQStream();

  bool ReadDirectory(IXProgress* progress = nullptr, bool raise = false) override;
  bool AddGroup(const std::string& name, TXStream* data, IXProgress* progress = nullptr,
                bool raise = false) override;
  bool BeginHeader(const std::string& groupName, uint32_t kind, uint16_t count,
                   bool raise = false) override;
  using TXRStream::AddResource;
  bool AddResource(int32_t id, TXStream& source, int64_t position, int64_t size,
                   IXProgress* progress = nullptr, bool raise = false) override;
  bool EndHeader(bool raise = false) override;
  using TXRStream::ReadResource;
  bool ReadResource(const TXRHeaderObject& header, size_t index, TXStream& destination,
                    IXProgress* progress = nullptr, bool raise = false) override;

 protected:
  void SetMagics() override;
  bool OpenOpened(IXProgress* progress, bool raise) override;

 private:
  bool WriteFileHeader();
  // Reads, checks and hands the file header to OnCheckHeader; closes on failure.
  bool CheckFileHeader(bool raise);
  // Walks the chain from the first slot; false when the walk failed (46 recorded).
  bool WalkChain(IXProgress* progress);
  bool ReadGroupRecord(int64_t offset, int64_t limit);
  bool ReadHeaderRecord(int64_t offset, int64_t limit);
  bool WriteAt(int64_t offset, std::span<const uint8_t> bytes);
  bool ReadAt(int64_t offset, std::span<uint8_t> bytes);
  bool WriteEnd(int64_t offset);
  // Writes a link at the write position pointing to `next` and an end record there.
  bool Link(int64_t next);
  bool Writable() const;
  int64_t StreamEnd() const;  // stream size relative to the base

  int64_t ResourceEnd_ = 0;  // where the next resource of the header being written goes
};
