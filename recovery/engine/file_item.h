// Found files: what a scan turns up, where its bytes lie and what it shows.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object/date_time.h"
#include "core/persistence/persistent.h"
#include "recovery/disk/blocks.h"
#include "recovery/engine/file_status.h"
#include "recovery/formats/picture.h"

// A collection item that carries an extent list. Counted: the scan thread, the
// notifications in the main thread's queue and the lists that show it all hold
// references, so an item lives as long as any of them names it.
class TXSplitItem : public TXManagedCollectionItem {
 public:
  TXBlocks Extents;
  int64_t Size() const { return Extents.Total(); }

 protected:
  bool AssignFrom(const TXObject& source) override;
};

class TXDRFileItem : public TXSplitItem {
 public:
  TXDRFileStatusSet Status;
  bool Selected = true;
  std::string Name;       // with its extension
  std::string Extension;  // with the leading dot
  // The folder a file system had it in: names joined by "/", relative to the
  // volume's root, empty for the root and for carved files.
  std::string Folder;
  TXDateTime Created, Modified, Accessed;
  int32_t LargeImageIndex = -1;
  int32_t SmallImageIndex = -1;
  TXSize PictureSize;
  TXPicture Thumbnail;

  // True when `ext` equals Extension exactly or ignoring ASCII case.
  bool HasExtension(const std::string& ext) const;
  bool HasAnyExtension(const std::vector<std::string>& list) const;
  // Width or height 0 counts as no picture size.
  bool HasPictureSize() const { return PictureSize.Width != 0 && PictureSize.Height != 0; }

 protected:
  bool AssignFrom(const TXObject& source) override;
};

// An ordered collection of split items that holds a reference to each.
// Not synchronised: one thread changes and reads it.
template <class T>
class TXSplitCollection {
 public:
  // A new item with the initial values.
  T& Add() {
    Items_.push_back(MakeCounted<T>(TXCountMode::cmThreadSafe));
    return *Items_.back();
  }
  // Adds an item another list or a notification holds too.
  void Append(TXRef<T> item) { Items_.push_back(std::move(item)); }
  T& operator[](size_t index) const { return *Items_[index]; }
  size_t Count() const { return Items_.size(); }
  // Drops the collection's references; items still named elsewhere live on.
  void Clear() { Items_.clear(); }
  auto begin() const { return Items_.begin(); }
  auto end() const { return Items_.end(); }

 protected:
  std::vector<TXRef<T>> Items_;
};

class TXDRFileCollection : public TXSplitCollection<TXDRFileItem> {
 public:
  // The first file whose extent list equals `extents`; -1 when none. Looked up
  // by where a file starts, so a scan that asks for every candidate costs no
  // more than the files it meets; an item's extents must not change once the
  // collection has been asked (Clear starts afresh).
  int IndexOfExtents(const TXBlocks& extents) const;
  void Clear() {
    TXSplitCollection::Clear();
    ByStart_.clear();
    Indexed_ = 0;
  }
  bool AnySelected() const;
  bool AnySelectedWithExtension(const std::vector<std::string>& list) const;
  // Files with one of the extensions get Selected := value.
  void SetSelected(const std::vector<std::string>& list, bool value);
  int64_t SelectedSize() const;

 private:
  mutable std::unordered_multimap<int64_t, size_t> ByStart_;
  mutable size_t Indexed_ = 0;  // items [0, Indexed_) are in ByStart_
};
