// Pack headers, packs in memory, the pack filer and built-in pack boxes.
#include "core/language/lg_project.h"

#include "core/persistence/container.h"
#include "core/streams/zlib_streams.h"

// --- header and project ---

const TXPropertyTable& TXLgHeader::Properties() {
  // Name goes through GetName and SetName. On write, a value that is not a string is ignored; the
  // default is the empty string.
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXLgHeader>("TXLgHeader")
          .Value(
              "Name", TXPropertyKind::pkString,
              [](const TXLgHeader& h) -> TXPropertyValue { return h.GetName(); },
              [](TXLgHeader& h, const TXPropertyValue& v) {
                if (const auto* s = std::get_if<std::string>(&v)) h.SetName(*s);
              },
              std::string())
          .UInt32("LgID", &TXLgHeader::LgID)
          .UInt32("AppID", &TXLgHeader::AppID)
          .UInt32("AppVer", &TXLgHeader::AppVer)
          .String("Revision", &TXLgHeader::Revision)
          .String("Author", &TXLgHeader::Author)
          .String("Contact", &TXLgHeader::Contact)
          .String("Comments", &TXLgHeader::Comments)
          .String("Data", &TXLgHeader::Data);
  return table;
}

bool TXLgHeader::AssignFrom(const TXObject& source) {
  // Base fields are copied first, and a failing base makes the whole copy fail.
  if (!TXNamedPersistent::AssignFrom(source)) return false;
  const auto* h = dynamic_cast<const TXLgHeader*>(&source);
  // A source that is a named persistent but not a header gets only its base fields copied, and the
  // call still succeeds.
  if (h == nullptr) return true;
  LgID = h->LgID;
  AppID = h->AppID;
  AppVer = h->AppVer;
  Revision = h->Revision;
  Author = h->Author;
  Contact = h->Contact;
  Comments = h->Comments;
  Data = h->Data;
  // The borrowed Stream pointer is copied, so both headers then point at the same stream.
  Stream = h->Stream;
  return true;
}

const TXPropertyTable& TXLgProject::Properties() {
  // Adds no properties of its own: a project publishes exactly what a header does.
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXLgProject>(TXLgHeader::Properties(), "TXLgProject");
  return table;
}

bool TXLgProject::AssignFrom(const TXObject& source) {
  if (!TXLgHeader::AssignFrom(source)) return false;
  const auto* p = dynamic_cast<const TXLgProject*>(&source);
  // Self-assignment stops here, because the Clear below would empty the very items about to be
  // copied.
  if (p == nullptr || p == this) return true;
  Items.Clear();
  for (size_t i = 0; i < p->Items.Count(); ++i) CopyItem(p->Items[i], Items.Add());
  // Words is truncated and rewound before writing, then rewound after. It ends up holding exactly
  // the source's bytes, ready to read.
  Words.SetSize(0);
  Words.SetPosition(0);
  Words.WriteExact(p->Words.Bytes());
  Words.SetPosition(0);
  return true;
}

// --- header list ---

TXLgHeader& TXLgHeaderList::Add(TXOwned<TXLgHeader> header) {
  // The reference is taken before the move so it stays valid. Items_ and Owned_ both grow, keeping
  // the pointer and its owner together.
  TXLgHeader& h = *header;
  Items_.push_back(&h);
  Owned_.push_back(std::move(header));
  return h;
}

void TXLgHeaderList::Add(TXLgHeader* header) {
  // A null header is ignored.
  if (header != nullptr) Items_.push_back(header);
}

void TXLgHeaderList::Clear() {
  // Clearing Owned_ frees every header that was added with ownership.
  Items_.clear();
  Owned_.clear();
}

TXLgHeader* TXLgHeaderList::FindLgID(uint32_t lgID) const {
  // Returns the first match, so when language ids repeat, the earlier header wins.
  for (TXLgHeader* h : Items_)
    if (h->LgID == lgID) return h;
  return nullptr;
}

// --- filer ---

TXLgFilerGroup::TXLgFilerGroup(TXFiler& filer, TXLgHeader* header, TXBCollection* items)
    : TXRStreamItemsFilerGroup(filer, header, items), Project_(dynamic_cast<TXLgProject*>(header)) {
  Name = kLgContainerName;
  ItemKind = 4;
  // Without an item collection only the header is wanted, so object data is excluded from reading.
  if (items == nullptr) ReadOptions.Exclude(TXReadOption::roObjectData);
}

bool TXLgFilerGroup::BindMainDataAfterIndex() {
  TXDataIndexItem* entry = Index.DataIndex.Find("Words");
  // Binds the index's Words entry to the project's Words stream, so the word bytes are read into
  // it. With no such entry, or with a header-only bind, Words is left untouched and the call still
  // succeeds.
  if (entry != nullptr && Project_ != nullptr) entry->Bind(static_cast<TXStream*>(&Project_->Words));
  return true;
}

bool TXLgFilerGroup::BindMainDataBeforeWrite() {
  // On write, the project's Words stream is registered as the "Words" entry; a header-only bind
  // writes none.
  if (Project_ != nullptr) Index.DataIndex.AddEntry("Words", static_cast<TXStream*>(&Project_->Words));
  return true;
}

TXLgFiler::TXLgFiler() {
  ExpectedHeader.Kind = kLgContainerKind;
  ExpectedHeader.Stamp = 0;
  ExpectedHeader.Name = kLgContainerName;
  // Each container the filer makes is a TXQStream whose inflated size is capped at kLgMaxInflated.
  ContainerClass = [] {
    auto container = std::make_unique<TXQStream>();
    container->MaxInflatedSize = kLgMaxInflated;
    return container;
  };
}

void TXLgFiler::CreateGroups() {
  auto* header = dynamic_cast<TXLgHeader*>(Object);
  if (header == nullptr) return;
  // The expected AppID and AppVer are taken from the bound header, so they must be set on it
  // before the groups are created for a pack of another program to be refused.
  ExpectedHeader.AppID = header->AppID;
  ExpectedHeader.AppVer = header->AppVer;
  auto* project = dynamic_cast<TXLgProject*>(header);
  // Items are bound only for kLgBindProject on an actual TXLgProject; in every other case the
  // group reads the header alone.
  TXBCollection* items = BindValue == kLgBindProject && project != nullptr ? &project->Items : nullptr;
  Groups.push_back(std::make_unique<TXLgFilerGroup>(*this, header, items));
}

std::unique_ptr<TXFiler> NewLgFiler() { return std::make_unique<TXLgFiler>(); }

TXOwned<TXStreamBox> MakeLgStreamBox(const std::string& name, std::span<const uint8_t> deflated) {
  TXOwned<TXStreamBox> box = Make<TXStreamBox>();
  box->Data.Name = name;
  box->Data.Compressed = true;
  box->Data.DataClass = ".xlg";
  TXMemoryStream source(std::vector<uint8_t>(deflated.begin(), deflated.end()));
  // A failed inflation truncates the stream to empty rather than keeping partial bytes.
  if (!InflateInto(source, box->Data.DataStream, kLgMaxInflated)) box->Data.DataStream.SetSize(0);
  box->Data.DataStream.SetPosition(0);
  // Size is taken from the inflated stream, so it is 0 after a failed inflation.
  box->Data.Size = box->Data.DataStream.GetSize();
  return box;
}
