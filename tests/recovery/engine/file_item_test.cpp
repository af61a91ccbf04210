/*
 * Tests the found-file model. The status set keeps exclusive value pairs, so setting one member
 * clears its partner. Extension checks ignore case but need the dot. Assign copies a full item,
 * but from a TXSplitItem only the extents. The collection sums selected sizes, finds items by
 * their whole extent list and selects by extension. The file-type switches have fixed indices, a
 * select-all reset and a SelectCommon set, and the extension list is rebuilt from them.
 */
#include "recovery/engine/file_item.h"

#include <gtest/gtest.h>

#include "recovery/engine/file_types.h"
#include "recovery/engine/found_file_aspects.h"

namespace {

using V = TXDRFileStatusValue;

// The three pairs are thumbnail valid/error, live/deleted entry, and scan valid. Each setter
// replaces its partner, so the text always shows one value per pair, in pair order.
TEST(FileStatus, ValuesComeInExclusivePairs) {
  TXDRFileStatusSet s;
  s.SetThumbnailValid();
  s.SetLiveEntry();
  s.SetScanValid();
  EXPECT_EQ(s.ToText(), "[drThnValidated,drEntry,drScanValid]");
  s.SetThumbnailResult(false);
  s.SetDeletedEntry();
  EXPECT_EQ(s.ToText(), "[drThnError,drDeletedEntry,drScanValid]");
  EXPECT_TRUE(s.IsDeletedEntry());
  EXPECT_FALSE(s.Contains(V::drEntry));
  s.SetThumbnailResult(true);
  s.SetLiveEntry();
  EXPECT_TRUE(s.Contains(V::drThnValidated));
  EXPECT_FALSE(s.Contains(V::drThnError));
  EXPECT_FALSE(s.IsDeletedEntry());
  // An empty set prints as "[]".
  EXPECT_EQ(TXDRFileStatusSet{}.ToText(), "[]");
}

TEST(FileItem, ExtensionsCompareWithoutCase) {
  TXDRFileItem f;
  f.Extension = ".jpg";
  EXPECT_TRUE(f.HasExtension(".JPG"));
  EXPECT_TRUE(f.HasExtension(".jpg"));
  // The dot is part of the extension, so "jpg" does not match ".jpg". An empty candidate list
  // matches nothing.
  EXPECT_FALSE(f.HasExtension("jpg"));
  EXPECT_TRUE(f.HasAnyExtension({".mov", ".Jpg"}));
  EXPECT_FALSE(f.HasAnyExtension({}));
  // A picture size counts only when both sides are nonzero.
  f.PictureSize = {640, 0};
  EXPECT_FALSE(f.HasPictureSize());
}

TEST(FileItem, AssignCopiesEverythingAndOnlyTheExtentsFromASplitItem) {
  auto a = Make<TXDRFileItem>();
  a->Name = "IMG_0001.JPG";
  a->Extension = ".JPG";
  a->Selected = false;
  a->Created = TXDateTime{45000.5};
  a->Status.SetLiveEntry();
  a->PictureSize = {4000, 3000};
  a->Thumbnail.Width = a->Thumbnail.Height = 1;
  a->Thumbnail.Pixels = {PackPixel(1, 2, 3)};
  a->Extents.Add(1000, 500);
  a->Extents.Add(4000, 100);

  auto b = Make<TXDRFileItem>();
  ASSERT_TRUE(b->Assign(*a));
  EXPECT_EQ(b->Name, "IMG_0001.JPG");
  EXPECT_FALSE(b->Selected);
  EXPECT_EQ(b->Created, a->Created);
  EXPECT_EQ(b->Status, a->Status);
  EXPECT_EQ(b->PictureSize, a->PictureSize);
  EXPECT_EQ(b->Thumbnail.Pixels, a->Thumbnail.Pixels);
  EXPECT_TRUE(b->Extents.Equals(a->Extents));
  // Size sums the extents: 500 + 100 = 600.
  EXPECT_EQ(b->Size(), 600);

  auto split = Make<TXSplitItem>();
  split->Extents.Add(7, 3);
  // A split item gives only its extents, so Size becomes 3 and the name stays.
  ASSERT_TRUE(b->Assign(*split));
  EXPECT_EQ(b->Name, "IMG_0001.JPG") << "a split item knows no name";
  EXPECT_EQ(b->Size(), 3);
}

TEST(FileCollection, SelectionAndDuplicates) {
  TXDRFileCollection files;
  EXPECT_EQ(files.SelectedSize(), 0);
  EXPECT_FALSE(files.AnySelected());
  auto add = [&](const char* ext, int64_t start, int64_t length, bool selected) {
    TXDRFileItem& f = files.Add();
    f.Extension = ext;
    f.Extents.Add(start, length);
    f.Selected = selected;
  };
  add(".jpg", 0, 100, true);
  add(".mov", 100, 1000, true);
  add(".JPG", 2000, 50, false);
  // Only the first two items are selected: 100 + 1000 = 1100.
  EXPECT_EQ(files.SelectedSize(), 1100);
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{{100, 1000}}), 1);
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{{100, 999}}), -1);
  add(".mov", 100, 999, true);  // the same start, found by its whole list
  add(".mov", 100, 1000, true);  // a later twin: the first one counts
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{{100, 999}}), 3);
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{{100, 1000}}), 1);
  // An empty extent list matches no item.
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{}), -1);
  files.Clear();
  EXPECT_EQ(files.IndexOfExtents(TXBlocks{{100, 1000}}), -1);
  add(".jpg", 0, 100, true);
  add(".mov", 100, 1000, true);
  add(".JPG", 2000, 50, false);
  // Extensions match without case, so ".jpg" also selects or clears the ".JPG" item.
  files.SetSelected({".jpg"}, false);
  EXPECT_FALSE(files[0].Selected);
  EXPECT_TRUE(files[1].Selected) << "other extensions untouched";
  EXPECT_FALSE(files[2].Selected);
  EXPECT_FALSE(files.AnySelectedWithExtension({".jpg"}));
  EXPECT_TRUE(files.AnySelectedWithExtension({".MOV"}));
  files.SetSelected({".jpg"}, true);
  EXPECT_TRUE(files[2].Selected);
  // After ".JPG" is selected again, all three count: 100 + 1000 + 50 = 1150.
  EXPECT_EQ(files.SelectedSize(), 1150);
}

// A new aspect owns an item that is already selected and has no large image index (-1).
TEST(FoundFileAspect, OwnsAFreshItem) {
  TXDRFoundFileAspect aspect;
  ASSERT_TRUE(aspect.Item);
  EXPECT_TRUE(aspect.Item->Selected);
  EXPECT_EQ(aspect.Item->LargeImageIndex, -1);
  EXPECT_TRUE(TXDRActionDeepScan::Class.IsA(TXDRAction::Class));
}

// The switch names have fixed indices: group names first, then one entry per extension with a
// leading underscore.
TEST(FileTypes, SwitchesInOrderAndTheTwoDefaults) {
  const auto& names = TXDRFileTypes::SwitchNames();
  EXPECT_EQ(names[0], "Images");
  EXPECT_EQ(names[3], "_jpg");
  EXPECT_EQ(names[48], "_x3f");
  EXPECT_EQ(names[49], "_avi");
  EXPECT_EQ(names[66], "_mp3");
  EXPECT_EQ(names[75], "_wav");

  auto types = Make<TXDRFileTypes>();
  // Switch 75 is on, since a new set starts with every switch on. SelectCommon turns on exactly 21
  // switches.
  EXPECT_TRUE(types->Get(75)) << "the reset selects all";
  types->SelectCommon();
  int on = 0;
  for (int i = 0; i < kFileTypeSwitchCount; ++i) on += types->Get(i);
  EXPECT_EQ(on, 21);
  bool value = true;
  EXPECT_TRUE(types->Get("_raw", value));
  EXPECT_TRUE(value);
  EXPECT_TRUE(types->Get("_3fr", value));
  EXPECT_FALSE(value);
  EXPECT_FALSE(types->Set("_xyz", true));
  // A name without its leading underscore is unknown, and Get returns false for it.
  EXPECT_FALSE(types->Get("jpg", value));
}

TEST(FileTypes, ExtensionListFollowsGroupsAndSwitches) {
  auto types = Make<TXDRFileTypes>();
  std::set<std::string> list{".stale"};
  // The list is rebuilt, not added to: ".stale" is gone. With every switch on it holds 77
  // extensions.
  BuildExtensionList(*types, false, list);
  EXPECT_EQ(list.size(), 77u);
  EXPECT_FALSE(list.count(".stale"));
  EXPECT_TRUE(list.count(".heic") && list.count(".m2ts"));

  types->SelectCommon();
  types->Set("Images", false);
  // With SelectCommon and the Images group off, six extensions remain, and no image extension is
  // among them.
  BuildExtensionList(*types, true, list);
  EXPECT_FALSE(list.count(".jpg")) << "the group is off";
  EXPECT_TRUE(list.count(".mov"));
  EXPECT_TRUE(list.count(".wma"));
  EXPECT_FALSE(list.count(".wav"));
  EXPECT_EQ(list.size(), 6u);
  // A type added later follows its group's switch like the first ones.
  types->Set("Images", true);
  BuildExtensionList(*types, true, list);
  EXPECT_TRUE(list.count(".heic"));
  EXPECT_FALSE(list.count(".avif"));
  types->Set("Images", false);
  BuildExtensionList(*types, true, list);
  EXPECT_FALSE(list.count(".heic"));
  // FileKind gives 1 for .JPG and .CR3, 2 for .mts, 3 for .wav and 0 for .txt. Case is ignored
  // here too.
  EXPECT_EQ(FileKind(".JPG"), 1);
  EXPECT_EQ(FileKind(".CR3"), 1);
  EXPECT_EQ(FileKind(".mts"), 2);
  EXPECT_EQ(FileKind(".wav"), 3);
  EXPECT_EQ(FileKind(".txt"), 0);
}

}  // namespace
