/*
 * Moves a bound object graph in and out of a chunked container, one named group at a time. A filer
 * binds an object and lets a subclass create its groups. It then opens a container over a stream,
 * file or string and has each container group load or save itself in list order. Within a group,
 * header 0 may hold the main object and each later header one item; a header starts with fixed
 * text resources followed by one resource per data index entry. Errors are recorded as codes and,
 * when asked, raised after the container is closed.
 */
#include "core/persistence/filer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/object/collection.h"
#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"
#include "core/object/object_component.h"
#include "core/persistence/object_xml.h"
#include "core/engine/progress_intf.h"
#include "core/persistence/stream_object.h"

namespace {

std::string AsText(const TXMemoryStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

// Leaves `text` untouched when the resource cannot be read.
bool ReadText(TXRStream& c, const TXRHeaderObject& header, size_t index, std::string& text) {
  TXMemoryStream out;
  if (!c.ReadResource(header, index, out)) return false;
  text = AsText(out);
  return true;
}

bool AddText(TXRStream& c, int32_t id, const std::string& text) {
  TXMemoryStream source(std::vector<uint8_t>(text.begin(), text.end()));
  return c.AddResource(id, source);
}

}  // namespace

// --- groups ---

TXFilerGroup::TXFilerGroup(TXFiler& filer, std::string name, TXPersistent* object, TXPersistent* items)
    : Filer(filer), Name(std::move(name)), Object(object), Items(items) {}

TXRStreamFilerGroup::TXRStreamFilerGroup(TXFiler& filer, std::string name, TXPersistent* object,
                                         TXPersistent* items)
    : TXFilerGroup(filer, std::move(name), object, items) {
  // Replaces the base defaults: the object and both index options are set, the two Flag options
  // are not.
  WriteOptions = {TXWriteOption::woObject, TXWriteOption::woObjectIndex, TXWriteOption::woItemIndex};
}

std::string TXRStreamFilerGroup::ItemXml(TXPersistent& item) { return ObjectToXml(item); }

bool TXRStreamFilerGroup::ReadIndex(TXRStream& c, const TXRHeaderObject& header, size_t at) {
  Index.DataIndex.Clear();
  // A header without an index slot, or whose slot holds an id other than 6 or -6 (Save writes id 0
  // for an empty slot), leaves the cleared index as an empty one and succeeds.
  if (at >= header.Table.size() || std::abs(int64_t{header.Table[at].Id}) != 6) return true;
  std::string xml;
  return ReadText(c, header, at, xml) && ObjectFromXml(xml, Index);
}

bool TXRStreamFilerGroup::ReadBoundData(TXRStream& c, const TXRHeaderObject& header) {
  for (size_t i = 0; i < Index.DataIndex.Count(); ++i) {
    TXDataIndexItem& entry = Index.DataIndex[i];
    // Entries without a target and any Idx of 0 or less are skipped; Idx is used directly as the
    // resource position in the header.
    if (!entry.Bound || entry.Idx <= 0) continue;
    const auto at = static_cast<size_t>(entry.Idx);
    bool ok = true;
    if (auto* stream = std::get_if<TXStream*>(&entry.Target)) {
      // Stored bytes go straight into a bound stream; texts are copied whole, objects are parsed
      // from their XML.
      ok = c.ReadResource(header, at, **stream);
    } else if (auto* text = std::get_if<std::string*>(&entry.Target)) {
      ok = ReadText(c, header, at, **text);
    } else if (auto* object = std::get_if<TXPersistent*>(&entry.Target)) {
      std::string xml;
      ok = ReadText(c, header, at, xml) && ObjectFromXml(xml, **object);
    }
    if (!ok) return false;
  }
  return true;
}

bool TXRStreamFilerGroup::LoadItem(TXRStream& c, const TXRHeaderObject& header, size_t headerIndex) {
  // The filter reads resource 0, where Save puts the item's indexed name; an unlisted name records
  // the skip code so Load can tell a skipped item from a failure.
  if (!NameFilter.Lines.empty()) {
    std::string name;
    if (!ReadText(c, header, 0, name)) return false;
    if (!NameFilter.Contains(name)) {
      SetError(errFilerSkipped);
      return false;
    }
  }
  std::string xml;
  if (!ReadText(c, header, 1, xml)) return false;
  ResourceCount = header.Body.Count;
  if (!AfterReadObjectXml(xml)) return false;
  TXPersistent* item = nullptr;
  // Removes the last entry of whichever list type Items is, undoing the item just added when a
  // later step fails.
  const auto removeLast = [this] {
    if (auto* collection = dynamic_cast<TXCollection*>(Items)) collection->Delete(collection->Count() - 1);
    if (auto* list = dynamic_cast<TXObjectList*>(Items)) list->Delete(list->Count() - 1);
  };
  if (auto* collection = dynamic_cast<TXCollection*>(Items)) {
    // Collection items are created empty by Add and then filled from the XML; object-list items
    // are created from the XML itself.
    item = collection->Add();
    if (item == nullptr) return false;
    if (!ObjectFromXml(xml, *item)) {
      removeLast();
      return false;
    }
  } else if (auto* list = dynamic_cast<TXObjectList*>(Items)) {
    TXOwned<TXPersistent> created = CreateObjectFromXml(xml);
    if (!created) return false;
    item = list->Add(std::move(created));
  } else {
    return false;
  }
  if (auto* indexed = dynamic_cast<IXIndexedItem*>(item))
    indexed->SetHeaderIndex(static_cast<int32_t>(headerIndex));
  bool ok = AfterLoadItem(*item);
  if (ok && ReadOptions.Contains(TXReadOption::roItemData))
    ok = ReadIndex(c, header, 2) && BindItemDataAfterIndex(*item) && ReadBoundData(c, header);
  if (!ok) removeLast();
  return ok;
}

bool TXRStreamFilerGroup::Load(TXRStream& c) {
  if (!ResetBeforeLoad()) return false;
  if (Items != nullptr) Items->Clear();
  TXRGroupObject* group = c.Groups().FindByName(Name);
  if (group == nullptr) return false;
  const TXRHeaderList& headers = group->Headers;
  // A group without a main object stores its items from header 0.
  size_t h = WriteOptions.Contains(TXWriteOption::woObject) && Object != nullptr ? 1 : 0;
  if (ReadOptions.Contains(TXReadOption::roObject) && Object != nullptr) {
    if (headers.empty()) return false;
    std::string xml;
    // The main object's XML is resource 0 and its index resource 1, matching MainFixed 2.
    if (!ReadText(c, *headers[0], 0, xml)) return false;
    ResourceCount = headers[0]->Body.Count;
    if (!AfterReadObjectXml(xml)) return false;
    if (!ObjectFromXml(xml, *Object)) return false;
    if (!AfterLoadObject()) return false;
    if (ReadOptions.Contains(TXReadOption::roObjectData) &&
        !(ReadIndex(c, *headers[0], 1) && BindMainDataAfterIndex() && ReadBoundData(c, *headers[0])))
      return false;
    h = 1;
  }
  if (Items != nullptr) {
    for (; h < headers.size(); ++h) {
      if (LoadItem(c, *headers[h], h)) continue;
      // A skipped item only moves the loop on; any other failure ends the whole load.
      if (GetErrorCode() != errFilerSkipped) return false;
    }
    // Clears a skip code still recorded from a skipped item so it does not reach the caller as an
    // error.
    if (GetErrorCode() == errFilerSkipped) ClearError();
  }
  return AfterLoadAll();
}

bool TXRStreamFilerGroup::WriteHeader(TXRStream& c, uint32_t kind,
                                      const std::vector<std::pair<int32_t, std::string>>& fixed,
                                      const std::function<bool(TXDataIndexItem&)>& unbound) {
  const size_t count = fixed.size() + Index.DataIndex.Count();
  // The header stores its resource count in 16 bits, so more than 65535 resources fail before
  // anything is written.
  if (count > UINT16_MAX) return false;
  ResourceCount = static_cast<uint16_t>(count);
  if (!c.BeginHeader(Name, kind, ResourceCount)) return false;
  // Fixed resources go first and entries follow in index order, so entry i lands at resource
  // fixed.size() + i, which equals its Idx when BaseNumber equals the fixed count.
  for (const auto& [id, text] : fixed)
    if (!AddText(c, id, text)) return false;
  for (size_t i = 0; i < Index.DataIndex.Count(); ++i) {
    TXDataIndexItem& entry = Index.DataIndex[i];
    bool ok;
    if (auto* stream = std::get_if<TXStream*>(&entry.Target)) {
      ok = c.AddResource(-2, **stream);
    } else if (auto* text = std::get_if<std::string*>(&entry.Target)) {
      ok = AddText(c, -1, **text);
    } else if (auto* object = std::get_if<TXPersistent*>(&entry.Target)) {
      ok = AddText(c, -3, ObjectToXml(**object));
    } else {
      // Entries without a target are left to the hook; the base hooks return false, so such an
      // entry fails the save unless a subclass writes it.
      ok = unbound(entry);
    }
    if (!ok) return false;
  }
  return c.EndHeader();
}

bool TXRStreamFilerGroup::Save(TXRStream& c, IXProgress* progress) {
  if (!c.AddGroup(Name, nullptr)) return false;
  // Without an index the index slot stays an empty resource, so entries keep their Idx.
  const auto indexResource = [this](bool hasIndex) {
    // The index XML is made as the fixed list is assembled, after the bind hooks added their
    // entries, so it lists every entry written after it.
    return hasIndex ? std::pair<int32_t, std::string>{-6, ObjectToXml(Index)}
                    : std::pair<int32_t, std::string>{0, {}};
  };
  if (WriteOptions.Contains(TXWriteOption::woObject) && Object != nullptr) {
    // The index is rebuilt for each header, with BaseNumber set to the fixed count so new entries
    // get the right Idx.
    Index.DataIndex.Clear();
    Index.HasIndex = WriteOptions.Contains(TXWriteOption::woObjectIndex);
    Index.DataIndex.BaseNumber = MainFixed;
    if (!PrepareWriteObject() || !BindMainDataBeforeWrite()) return false;
    std::string xml = ObjectToXml(*Object);
    if (!AfterWriteObjectXml(xml)) return false;
    if (!WriteHeader(c, MainKind, {{-3, xml}, indexResource(Index.HasIndex)},
                     [&](TXDataIndexItem& e) { return WriteUnboundMainData(e, c); }))
      return false;
    if (progress != nullptr) progress->Step();
  }
  const auto* collection = dynamic_cast<TXCollection*>(Items);
  const auto* list = dynamic_cast<TXObjectList*>(Items);
  const size_t count = collection ? collection->Count() : list ? list->Count() : 0;
  for (size_t i = 0; i < count; ++i) {
    TXPersistent& item = collection ? static_cast<TXPersistent&>(collection->Item(i)) : list->Item(i);
    Index.DataIndex.Clear();
    Index.HasIndex = WriteOptions.Contains(TXWriteOption::woItemIndex);
    Index.DataIndex.BaseNumber = ItemFixed;
    if (!PrepareWriteItem(item) || !BindItemDataBeforeWrite(item)) return false;
    auto* indexed = dynamic_cast<IXIndexedItem*>(&item);
    // The XML resource id is -4 for collection items, -5 for components in an object list and -3
    // otherwise.
    const int32_t xmlId = collection ? -4 : dynamic_cast<TXComponent*>(&item) ? -5 : -3;
    // Item headers hold the name (id -1, empty for items that are not indexed), the XML and the
    // index slot, three fixed resources.
    if (!WriteHeader(c, ItemKind,
                     {{-1, indexed ? indexed->IndexedName() : std::string()}, {xmlId, ItemXml(item)},
                      indexResource(Index.HasIndex)},
                     [&](TXDataIndexItem& e) { return WriteUnboundItemData(item, e, c); }))
      return false;
    if (indexed != nullptr) {
      const TXRGroupObject* group = c.Groups().FindByName(Name);
      // The header just written is the group's last, so its position is the header count minus 1;
      // -1 when the group is not found.
      indexed->SetHeaderIndex(group ? static_cast<int32_t>(group->Headers.size()) - 1 : -1);
    }
    if (progress != nullptr) progress->Step();
  }
  return true;
}

TXRStreamItemsFilerGroup::TXRStreamItemsFilerGroup(TXFiler& filer, TXPersistent* object,
                                                   TXCollection* streams)
    : TXRStreamFilerGroup(filer, "Streams", object, streams) {
  ItemKind = 2;
}

bool TXRStreamItemsFilerGroup::BindItemDataAfterIndex(TXPersistent& item) {
  auto* stream = dynamic_cast<TXStreamItem*>(&item);
  TXDataIndexItem* entry = Index.DataIndex.Find("Data");
  // A missing "Data" entry or a non-stream item leaves the entry unbound, so ReadBoundData skips
  // it; this hook always succeeds.
  if (stream != nullptr && entry != nullptr) entry->Bind(static_cast<TXStream*>(&stream->Data.DataStream));
  return true;
}

bool TXRStreamItemsFilerGroup::BindItemDataBeforeWrite(TXPersistent& item) {
  if (auto* stream = dynamic_cast<TXStreamItem*>(&item))
    Index.DataIndex.AddEntry("Data", static_cast<TXStream*>(&stream->Data.DataStream));
  return true;
}

std::string TXRStreamItemsFilerGroup::ItemXml(TXPersistent& item) {
  // The bytes travel as their own resource, not a second time inside the XML.
  auto* stream = dynamic_cast<TXStreamItem*>(&item);
  if (stream == nullptr) return ObjectToXml(item);
  const bool store = stream->Data.StoreData;
  // StoreData is off only while the XML is made, then set back.
  stream->Data.StoreData = false;
  std::string xml = ObjectToXml(item);
  stream->Data.StoreData = store;
  return xml;
}

// --- filers ---

void TXFiler::Bind(TXPersistent* object, int32_t bindValue, const Settings& settings) {
  // Groups from an earlier bind are dropped before CreateGroups makes the new ones.
  Groups.clear();
  Object = object;
  BindValue = bindValue;
  BindSettings = settings;
  CreateGroups();
}

bool TXFiler::LoadFromString(const std::string& bytes, IXProgress* progress, bool raise) {
  TXMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return LoadFromStream(stream, progress, raise);
}

bool TXFiler::SaveToString(std::string& bytes, IXProgress* progress, bool raise) {
  TXMemoryStream stream;
  if (!SaveToStream(stream, progress, raise)) return false;
  // `bytes` changes only after a successful save.
  bytes.assign(stream.Bytes().begin(), stream.Bytes().end());
  return true;
}

bool TXFiler::LoadFromFile(const std::string& path, IXProgress* progress, bool raise) {
  int error = 0;
  auto file = TXFileStream::Open(path, TXFileAccess::Read, error);
  if (!file) {
    SetError(errFilerOpen, error, std::strerror(error), raise);
    return false;
  }
  return LoadFromStream(*file, progress, raise);
}

namespace {

// A new file for a filer; null with the filer's open code recorded.
std::unique_ptr<TXOutputFile> CreateFilerFile(const std::string& path, bool raise) {
  auto file = TXOutputFile::Create(path, TXOutputMode::CreateNew);
  if (!file) {
    const int error = GetError().SystemCode;
    SetError(errFilerOpen, error, std::strerror(error), raise);
  }
  return file;
}

// Puts a saved file in place; a file whose save failed is removed.
bool FinishFilerFile(TXOutputFile& file, bool saved, bool raise) {
  if (!saved) return false;
  // A failed save returns without calling Commit; a failed Commit records errFilerSave with the
  // file's error and target.
  if (file.Commit()) return true;
  SetError(errFilerSave, file.Error(), file.Target(), raise);
  return false;
}

}  // namespace

bool TXFiler::SaveToFile(const std::string& path, IXProgress* progress, bool raise) {
  auto file = CreateFilerFile(path, raise);
  // The base always creates a new file.
  if (!file) return false;
  return FinishFilerFile(*file, SaveToStream(*file, progress, raise), raise);
}

bool TXRStreamFiler::CheckFileHeader(TXRStream& container) {
  // An all-empty expected header accepts any file; Version is never compared, and an empty
  // expected name matches any name.
  if (ExpectedHeader.IsEmpty()) return true;
  const TXRFileHeader& h = container.FileHeader;
  const bool same = h.Kind == ExpectedHeader.Kind && h.AppID == ExpectedHeader.AppID &&
                    h.AppVer == ExpectedHeader.AppVer && h.Stamp == ExpectedHeader.Stamp &&
                    (ExpectedHeader.Name.empty() || h.Name == ExpectedHeader.Name);
  if (!same) SetErrorIfNone(errContainerVersion);
  return same;
}

bool TXRStreamFiler::LoadGroups(TXRStream& container) {
  for (const auto& group : Groups) {
    auto* streamGroup = dynamic_cast<TXRStreamFilerGroup*>(group.get());
    // Groups that are not container groups are skipped; the first failing group stops the rest.
    if (streamGroup != nullptr && !streamGroup->Load(container)) return false;
  }
  return true;
}

bool TXRStreamFiler::SaveGroups(TXRStream& container, IXProgress* progress) {
  for (const auto& group : Groups) {
    auto* streamGroup = dynamic_cast<TXRStreamFilerGroup*>(group.get());
    if (streamGroup != nullptr && !streamGroup->Save(container, progress)) return false;
  }
  return true;
}

bool TXRStreamFiler::LoadFromStream(TXStream& stream, IXProgress* progress, bool raise) {
  std::unique_ptr<TXRStream> container = ContainerClass();
  container->OnCheckHeader = [this](TXRStream& c) { return CheckFileHeader(c); };
  bool ok = container->OpenStream({TXOpenFlag::ocRead}, stream, BaseOffset, progress);
  // Checked after opening: the container reports whether its chain ended with an end record.
  if (ok && RequireEndRecord && !container->EndRecordSeen()) {
    SetError(errContainerNoEnd);
    ok = false;
  }
  if (ok) {
    // Cleared before the groups run, so Load's test for the skip code sees only codes the groups
    // set.
    ClearError();
    ok = LoadGroups(*container);
  }
  // Closed on every path; the error is raised only after closing.
  container->CloseContainer();
  if (!ok) SetErrorIfNone(errFilerLoad);
  if (!ok && raise) RaiseError();
  return ok;
}

bool TXRStreamFiler::Save(TXOpenFlags flags, TXStream& stream, IXProgress* progress, bool raise) {
  std::unique_ptr<TXRStream> container = ContainerClass();
  // The container receives the expected identity for the file it writes; opening an existing one
  // still runs the header check.
  container->ExpectedHeader = ExpectedHeader;
  container->OnCheckHeader = [this](TXRStream& c) { return CheckFileHeader(c); };
  bool ok = container->OpenStream(flags, stream, BaseOffset, progress);
  if (ok) ok = SaveGroups(*container, progress);
  container->CloseContainer();
  if (!ok) SetErrorIfNone(errFilerSave);
  if (!ok && raise) RaiseError();
  return ok;
}

bool TXRStreamFiler::SaveToStream(TXStream& stream, IXProgress* progress, bool raise) {
  return Save({TXOpenFlag::ocCreate, TXOpenFlag::ocWrite}, stream, progress, raise);
}

bool TXRStreamFiler::SaveToFile(const std::string& path, IXProgress* progress, bool raise) {
  int error = 0;
  // An existing container is added to: its directory is read and groups are reused.
  auto file = TXFileStream::Open(path, TXFileAccess::ReadWrite, error);
  // An existing file is opened read-write and added to; only ENOENT leads to creating a new file,
  // any other open error fails.
  if (file) return Save({TXOpenFlag::ocRead, TXOpenFlag::ocWrite}, *file, progress, raise);
  if (error != ENOENT) {
    SetError(errFilerOpen, error, std::strerror(error), raise);
    return false;
  }
  auto created = CreateFilerFile(path, raise);
  if (!created) return false;
  // The new file is committed only when the save into it succeeded.
  return FinishFilerFile(*created, Save({TXOpenFlag::ocCreate, TXOpenFlag::ocWrite}, *created, progress, raise), raise);
}

// --- entry points ---

bool LoadObjectFromStream(const TXFilerFactory& filerClass, TXPersistent& object, TXStream& stream,
                          int32_t bindValue, const TXFiler::Settings& settings, IXProgress* progress,
                          bool raise) {
  std::unique_ptr<TXFiler> filer = filerClass();
  filer->Bind(&object, bindValue, settings);
  // The inner load never raises, so raising happens once at the end; AfterLoad runs only when
  // BeforeLoad and the load both succeed.
  bool ok = filer->BeforeLoad() && filer->LoadFromStream(stream, progress, false);
  if (ok) ok = filer->AfterLoad();
  if (!ok) SetErrorIfNone(errFilerLoad);
  if (!ok && raise) RaiseError();
  return ok;
}

bool LoadObjectFromFile(const TXFilerFactory& filerClass, TXPersistent& object, const std::string& path,
                        int32_t bindValue, const TXFiler::Settings& settings, IXProgress* progress,
                        bool raise) {
  std::error_code ec;
  // exists also reports false when the check itself fails, so such a path is reported as missing
  // too, with the path as the error text.
  if (!std::filesystem::exists(path, ec)) {
    SetError(errFilerMissing, 0, path, raise);
    return false;
  }
  std::unique_ptr<TXFiler> filer = filerClass();
  filer->Bind(&object, bindValue, settings);
  bool ok = filer->BeforeLoad() && filer->LoadFromFile(path, progress, false);
  if (ok) ok = filer->AfterLoad();
  if (!ok) SetErrorIfNone(errFilerLoad);
  if (!ok && raise) RaiseError();
  return ok;
}
