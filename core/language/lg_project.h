// Language packs: the header, the whole pack in memory, and the filer that reads and
// writes the pack container (data class ".xlg").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/language/lg.h"
#include "core/persistence/filer.h"
#include "core/persistence/persistent.h"
#include "core/persistence/stream_object.h"

// Container kind and name of language packs.
inline constexpr uint32_t kLgContainerKind = 100;
inline constexpr const char* kLgContainerName = "Language";
// The most a resource of a pack may inflate to; the packs are kilobytes.
inline constexpr int64_t kLgMaxInflated = int64_t{16} << 20;

// The header of a pack: which language it is and which program it belongs to.
class TXLgHeader : public TXNamedPersistent {
 public:
  // The language id (9 English, 1050 Croatian).
  uint32_t LgID = 0;
  // The program and version the pack is made for.
  uint32_t AppID = 0;
  uint32_t AppVer = 0;
  // Informational.
  std::string Revision;
  std::string Author;
  std::string Contact;
  std::string Comments;
  std::string Data;
  // The stream the pack is read from; borrowed, never persisted.
  TXStream* Stream = nullptr;

  // Published: Name, LgID, AppID, AppVer, Revision, Author, Contact, Comments, Data.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  bool AssignFrom(const TXObject& source) override;
};

// A whole pack: the header, the word text and the data items.
class TXLgProject : public TXLgHeader {
 public:
  // The word text ("XXXXXXXX=encoded" lines).
  TXMemoryStream Words;
  // The documents.
  TXBCollection Items;

  // Published: as the header.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 protected:
  // Copies the header fields, the data items and the word text.
  bool AssignFrom(const TXObject& source) override;
};

// A list of pack headers: the ones added with ownership are kept, others only pointed at.
class TXLgHeaderList {
 public:
  TXLgHeaderList() = default;
  TXLgHeaderList(const TXLgHeaderList&) = delete;
  TXLgHeaderList& operator=(const TXLgHeaderList&) = delete;

  // Appends a header and keeps it.
  TXLgHeader& Add(TXOwned<TXLgHeader> header);
  // Appends a header owned elsewhere (a list that does not own).
  void Add(TXLgHeader* header);
  // Empties the list.
  void Clear();
  size_t Count() const { return Items_.size(); }
  TXLgHeader& operator[](size_t index) const { return *Items_.at(index); }
  // The headers, in list order.
  std::vector<TXLgHeader*>& Items() { return Items_; }
  const std::vector<TXLgHeader*>& Items() const { return Items_; }
  // The first header with that language id, or null.
  TXLgHeader* FindLgID(uint32_t lgID) const;

 private:
  std::vector<TXLgHeader*> Items_;
  std::vector<TXOwned<TXLgHeader>> Owned_;
};

// Bind values of TXLgFiler.
inline constexpr int32_t kLgBindProject = 0;  // a TXLgProject: header, words, documents
inline constexpr int32_t kLgBindHeader = 1;   // a TXLgHeader: the header's properties only

// The group "Language": the header or project, its "Words" entry and the documents.
class TXLgFilerGroup : public TXRStreamItemsFilerGroup {
 public:
  // `items` is null when only the header is read.
  TXLgFilerGroup(TXFiler& filer, TXLgHeader* header, TXBCollection* items);

  bool BindMainDataAfterIndex() override;
  bool BindMainDataBeforeWrite() override;

 private:
  TXLgProject* Project_;
};

// The filer of pack containers: Kind 100, Name "Language", and the AppID and AppVer of the
// bound header, so a pack for another program or version is refused (42).
class TXLgFiler : public TXRStreamFiler {
 public:
  TXLgFiler();
  // Fails when nothing usable was bound.
  bool BeforeLoad() override { return !Groups.empty(); }

 protected:
  void CreateGroups() override;
};

// A new TXLgFiler, for LoadObjectFromStream.
std::unique_ptr<TXFiler> NewLgFiler();

// A stream box holding a built-in pack: the bytes are kept deflated in the program and
// inflated here once. A box whose bytes do not inflate holds an empty stream, which
// AddLanguage refuses.
TXOwned<TXStreamBox> MakeLgStreamBox(const std::string& name, std::span<const uint8_t> deflated);
