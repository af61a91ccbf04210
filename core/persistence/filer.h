// Filers: move an object graph between memory and a chunked container, group by group.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/persistence/container.h"
#include "core/persistence/data_index.h"
#include "core/object/flags.h"
#include "core/persistence/persistent.h"
#include "core/streams/stream.h"
#include "core/object/string_list.h"

class IXProgress;
class TXFiler;

// Error codes of the filers.
inline constexpr int32_t errFilerOpen = 4;
inline constexpr int32_t errFilerMissing = 31;
inline constexpr int32_t errFilerLoad = 44;
inline constexpr int32_t errFilerSave = 45;
inline constexpr int32_t errFilerSkipped = -1;

// What a group reads.
enum class TXReadOption { roObject, roObjectData, roOption3, roItemData };
using TXReadOptions = TXFlags<TXReadOption>;
// What a group writes.
enum class TXWriteOption { woObject, woObjectFlag, woItemFlag, woObjectIndex, woItemIndex };
using TXWriteOptions = TXFlags<TXWriteOption>;

// Items that know the container header they were stored in and the name stored with them.
class IXIndexedItem {
 public:
  virtual ~IXIndexedItem() = default;
  // The name stored as the item's first resource (the name filter compares it).
  virtual std::string IndexedName() const = 0;
  // The header the item was read from or written to.
  virtual void SetHeaderIndex(int32_t index) = 0;
};

// One named part of the bound object: a main object and a list of items.
class TXFilerGroup : public TXPersistent {
 public:
  TXFilerGroup(TXFiler& filer, std::string name, TXPersistent* object, TXPersistent* items);

  // The filer that made the group.
  TXFiler& Filer;
  // The container group's name.
  std::string Name;
  // The main object, or null.
  TXPersistent* Object;
  // The item list: a TXCollection or a TXObjectList, or null.
  TXPersistent* Items;
  // Names of the items to load; empty loads every item.
  TXStringList NameFilter;
  TXReadOptions ReadOptions{TXReadOption::roObject, TXReadOption::roObjectData,
                            TXReadOption::roOption3, TXReadOption::roItemData};
  TXWriteOptions WriteOptions{TXWriteOption::woObject, TXWriteOption::woObjectFlag,
                              TXWriteOption::woItemFlag};

  // Hooks; the base's do nothing and succeed.
  virtual bool ResetBeforeLoad() { return true; }
  virtual bool AfterReadObjectXml(std::string& /*xml*/) { return true; }
  virtual bool AfterLoadObject() { return true; }
  virtual bool PrepareWriteObject() { return true; }
  virtual bool AfterWriteObjectXml(std::string& /*xml*/) { return true; }
  virtual bool PrepareWriteItem(TXPersistent& /*item*/) { return true; }
  virtual bool AfterLoadItem(TXPersistent& /*item*/) { return true; }
  virtual bool AfterLoadAll() { return true; }
};

// A group stored in a container: header 0 holds the main object, one header per item.
class TXRStreamFilerGroup : public TXFilerGroup {
 public:
  TXRStreamFilerGroup(TXFiler& filer, std::string name, TXPersistent* object, TXPersistent* items);

  // The data entries of the header being read or written.
  TXDataIndex Index;
  uint32_t MainKind = 3;
  uint32_t ItemKind = 4;
  // Resources before the data entries: the main object's XML and index; the item's
  // name, XML and index.
  uint16_t MainFixed = 2;
  uint16_t ItemFixed = 3;
  // Resource count of the header last read or written.
  uint16_t ResourceCount = 0;

  // Binding hooks: the group binds index entries to its streams, texts and objects.
  virtual bool BindMainDataAfterIndex() { return true; }
  virtual bool BindMainDataBeforeWrite() { return true; }
  virtual bool WriteUnboundMainData(TXDataIndexItem& /*entry*/, TXRStream& /*c*/) { return false; }
  virtual bool BindItemDataAfterIndex(TXPersistent& /*item*/) { return true; }
  virtual bool BindItemDataBeforeWrite(TXPersistent& /*item*/) { return true; }
  virtual bool WriteUnboundItemData(TXPersistent& /*item*/, TXDataIndexItem& /*entry*/,
                                    TXRStream& /*c*/) {
    return false;
  }
  // The XML stored for an item.
  virtual std::string ItemXml(TXPersistent& item);

  // Reads the group from an open container; false with the code recorded.
  virtual bool Load(TXRStream& container);
  // Writes the group into an open container.
  virtual bool Save(TXRStream& container, IXProgress* progress);

 private:
  bool ReadIndex(TXRStream& c, const TXRHeaderObject& header, size_t at);
  bool ReadBoundData(TXRStream& c, const TXRHeaderObject& header);
  bool LoadItem(TXRStream& c, const TXRHeaderObject& header, size_t headerIndex);
  bool WriteHeader(TXRStream& c, uint32_t kind, const std::vector<std::pair<int32_t, std::string>>& fixed,
                   const std::function<bool(TXDataIndexItem&)>& unbound);
};

// The group "Streams": a collection of stream items whose bytes are stored as data entries.
class TXRStreamItemsFilerGroup : public TXRStreamFilerGroup {
 public:
  TXRStreamItemsFilerGroup(TXFiler& filer, TXPersistent* object, TXCollection* streams);

  bool BindItemDataAfterIndex(TXPersistent& item) override;
  bool BindItemDataBeforeWrite(TXPersistent& item) override;
  std::string ItemXml(TXPersistent& item) override;
};

// Binds an object once, creates its groups, and loads or saves them.
class TXFiler : public TXPersistent {
 public:
  // The filer-specific settings copied at bind time.
  using Settings = std::array<uint8_t, 32>;

  // The groups made by binding.
  std::vector<std::unique_ptr<TXFilerGroup>> Groups;
  // The bound object and the bind value the subclass interprets.
  TXPersistent* Object = nullptr;
  int32_t BindValue = 0;
  Settings BindSettings{};

  // Hooks around a load.
  virtual bool BeforeLoad() { return true; }
  virtual bool AfterLoad() { return true; }

  // Empties the group list, binds `object` and lets the subclass make its groups.
  void Bind(TXPersistent* object, int32_t bindValue = 0, const Settings& settings = {});

  // Loads from a stream in the native format.
  virtual bool LoadFromStream(TXStream& stream, IXProgress* progress = nullptr, bool raise = false) = 0;
  // Saves into a stream in the native format.
  virtual bool SaveToStream(TXStream& stream, IXProgress* progress = nullptr, bool raise = false) = 0;
  // Loads from a byte string.
  bool LoadFromString(const std::string& bytes, IXProgress* progress = nullptr, bool raise = false);
  // Saves into a byte string.
  bool SaveToString(std::string& bytes, IXProgress* progress = nullptr, bool raise = false);
  // Loads from a file opened read-only (others may read); 4 when it cannot be opened.
  virtual bool LoadFromFile(const std::string& path, IXProgress* progress = nullptr, bool raise = false);
  // Saves into a file: a missing one is created, an existing one is added to.
  virtual bool SaveToFile(const std::string& path, IXProgress* progress = nullptr, bool raise = false);

 protected:
  // Makes the groups for the bound object; the base makes none.
  virtual void CreateGroups() {}
};

// The filer over the chunked container.
class TXRStreamFiler : public TXFiler {
 public:
  // Where the container starts in the stream.
  int64_t BaseOffset = 0;
  // Makes the container; a TXQStream unless replaced.
  std::function<std::unique_ptr<TXRStream>()> ContainerClass = [] { return std::make_unique<TXQStream>(); };
  // The identity a loaded file must carry (all zero: any) and a saved file gets.
  TXRFileHeader ExpectedHeader;
  // A load fails when the chain has no end record.
  bool RequireEndRecord = false;

  bool LoadFromStream(TXStream& stream, IXProgress* progress = nullptr, bool raise = false) override;
  bool SaveToStream(TXStream& stream, IXProgress* progress = nullptr, bool raise = false) override;
  bool SaveToFile(const std::string& path, IXProgress* progress = nullptr, bool raise = false) override;

  // Compares a container's file header with ExpectedHeader; 42 on a mismatch.
  virtual bool CheckFileHeader(TXRStream& container);
  // Loads every container group of the filer.
  virtual bool LoadGroups(TXRStream& container);
  // Saves every container group of the filer.
  virtual bool SaveGroups(TXRStream& container, IXProgress* progress);

 private:
  bool Save(TXOpenFlags flags, TXStream& stream, IXProgress* progress, bool raise);
};

// Makes a filer for one load or save.
using TXFilerFactory = std::function<std::unique_ptr<TXFiler>()>;

// Binds `object` to a new filer and loads it from `stream`: before-load, load, after-load.
bool LoadObjectFromStream(const TXFilerFactory& filerClass, TXPersistent& object, TXStream& stream,
                          int32_t bindValue = 0, const TXFiler::Settings& settings = {},
                          IXProgress* progress = nullptr, bool raise = false);
// The same from a file; 31 with the file name when it is missing.
bool LoadObjectFromFile(const TXFilerFactory& filerClass, TXPersistent& object, const std::string& path,
                        int32_t bindValue = 0, const TXFiler::Settings& settings = {},
                        IXProgress* progress = nullptr, bool raise = false);
