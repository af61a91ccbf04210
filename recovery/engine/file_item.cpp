/*
 * Copies found-file items between objects and answers the found-file collection's queries: lookup
 * by extent list, extension matching, selection and selected size. IndexOfExtents keeps a
 * start-position index that it extends lazily, one item at a time, as the collection grows.
 */
#include "recovery/engine/file_item.h"

#include <algorithm>

#include "recovery/formats/extension_kinds.h"

bool TXSplitItem::AssignFrom(const TXObject& source) {
  const auto* other = dynamic_cast<const TXSplitItem*>(&source);
  // A source that is not a split item goes to the base class, and the extents stay as they were.
  if (other == nullptr) return TXCollectionItem::AssignFrom(source);
  Extents = other->Extents;
  Extents.Recount();
  return true;
}

bool TXDRFileItem::AssignFrom(const TXObject& source) {
  // Any other source still reaches the split-item step below, so a plain TXSplitItem source copies
  // only its extents.
  if (const auto* other = dynamic_cast<const TXDRFileItem*>(&source)) {
    Selected = other->Selected;
    Name = other->Name;
    Extension = other->Extension;
    Folder = other->Folder;
    Created = other->Created;
    Modified = other->Modified;
    Accessed = other->Accessed;
    Status = other->Status;
    LargeImageIndex = other->LargeImageIndex;
    SmallImageIndex = other->SmallImageIndex;
    PictureSize = other->PictureSize;
    Thumbnail = other->Thumbnail;
  }
  return TXSplitItem::AssignFrom(source);
}

bool TXDRFileItem::HasExtension(const std::string& ext) const {
  // The exact compare spares both lowerings in the usual case.
  return ext == Extension || LowerExtension(ext) == LowerExtension(Extension);
}

bool TXDRFileItem::HasAnyExtension(const std::vector<std::string>& list) const {
  return std::any_of(list.begin(), list.end(), [this](const std::string& e) { return HasExtension(e); });
}

namespace {
int64_t FirstStart(const TXBlocks& extents) { return extents.Empty() ? -1 : extents[0].Start; }
}  // namespace

int TXDRFileCollection::IndexOfExtents(const TXBlocks& extents) const {
  // Catches the index up with items appended since the last call; Indexed_ persists, so each item
  // is hashed once. Items with no extents share key -1.
  for (; Indexed_ < Items_.size(); ++Indexed_) ByStart_.emplace(FirstStart(Items_[Indexed_]->Extents), Indexed_);
  int found = -1;
  const auto [from, to] = ByStart_.equal_range(FirstStart(extents));
  // An equal start is only a hint: each candidate's whole extent list is compared. The smallest
  // index wins because the multimap gives equal keys in no set order; for example, items 5 and 2
  // with equal extents at 4096 give 2.
  for (auto it = from; it != to; ++it)
    if ((found < 0 || it->second < static_cast<size_t>(found)) && Items_[it->second]->Extents.Equals(extents))
      found = static_cast<int>(it->second);
  return found;
}

bool TXDRFileCollection::AnySelected() const {
  return std::any_of(begin(), end(), [](const auto& f) { return f->Selected; });
}

bool TXDRFileCollection::AnySelectedWithExtension(const std::vector<std::string>& list) const {
  return std::any_of(begin(), end(),
                     [&](const auto& f) { return f->Selected && f->HasAnyExtension(list); });
}

void TXDRFileCollection::SetSelected(const std::vector<std::string>& list, bool value) {
  for (const auto& f : Items_)
    if (f->Selected != value && f->HasAnyExtension(list)) f->Selected = value;
}

int64_t TXDRFileCollection::SelectedSize() const {
  int64_t total = 0;
  // Size is the extents' total, so a file with no extents adds 0.
  for (const auto& f : Items_)
    if (f->Selected) total += f->Size();
  return total;
}
