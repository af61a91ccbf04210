// Extension kinds and the three extension lists.
#include "recovery/formats/extension_kinds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The table lists the first 46 pictures, the first 17 videos and all 10 audio extensions, at 0 to
// 72. After them come the later .heic, .avif, .cr3 and .m2ts at 73 to 76. That gives 49 + 18 + 10
// = 77 entries.
TEST(ExtensionKindsTest, ListsHaveTheirSizesAndOrder) {
  ASSERT_EQ(PictureExtensions().size(), 49u);
  ASSERT_EQ(VideoExtensions().size(), 18u);
  ASSERT_EQ(AudioExtensions().size(), 10u);
  EXPECT_EQ(PictureExtensions()[0], ".jpg");
  EXPECT_EQ(PictureExtensions()[9], ".tif");
  EXPECT_EQ(PictureExtensions()[10], ".3fr");
  EXPECT_EQ(PictureExtensions()[45], ".x3f");
  EXPECT_EQ(VideoExtensions()[0], ".avi");
  EXPECT_EQ(VideoExtensions()[13], ".mts");
  EXPECT_EQ(VideoExtensions()[16], ".wmv");
  EXPECT_EQ(AudioExtensions()[0], ".mp3");
  EXPECT_EQ(AudioExtensions()[9], ".wav");
  // Types added later follow the first ones, in their lists and in the table.
  EXPECT_EQ(PictureExtensions()[46], ".heic");
  EXPECT_EQ(VideoExtensions()[17], ".m2ts");
  const auto table = TableExtensions();
  ASSERT_EQ(table.size(), 77u);
  EXPECT_EQ(table[45], ".x3f");
  EXPECT_EQ(table[46], ".avi");
  EXPECT_EQ(table[72], ".wav");
  EXPECT_EQ(table[73], ".heic");
  EXPECT_EQ(table[74], ".avif");
  EXPECT_EQ(table[75], ".cr3");
  EXPECT_EQ(table[76], ".m2ts");
  // Across all three lists each extension appears once, starts with a dot and is already lower
  // case.
  std::set<std::string_view> all;
  for (auto list : {PictureExtensions(), VideoExtensions(), AudioExtensions()})
    for (std::string_view e : list) {
      EXPECT_TRUE(all.insert(e).second) << e;
      EXPECT_EQ(e[0], '.');
      EXPECT_EQ(LowerExtension(e), e);
    }
}

TEST(ExtensionKindsTest, KindIgnoresCase) {
  const std::pair<const char*, TXDRExtensionKind> cases[] = {
      {".jpg", ekPicture}, {".JPG", ekPicture}, {".Rw2", ekPicture}, {".x3f", ekPicture},
      {".MTS", ekVideo},   {".qt", ekVideo},    {".mp4", ekVideo},   {".WAV", ekAudio},
      {".ra", ekAudio},    {".txt", ekOther},   {"jpg", ekOther},    {"", ekOther},
      {".HEIC", ekPicture}, {".cr3", ekPicture}, {".m2ts", ekVideo}, {".heif", ekOther},
  };
  // The kind follows list membership in any case. A name without a dot, the empty string and
  // .heif, which is in no list, are all ekOther.
  for (const auto& [extension, kind] : cases) EXPECT_EQ(ExtensionKind(extension), kind) << extension;
}

}  // namespace
