#include "recovery/formats/heif_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeifLibrary, OpensWithEveryFunctionOrSaysWhyNot) {
  std::string error;
  const auto lib = OpenHeifLibrary(kHeifLibraryFile, error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_NE(lib->ContextAlloc, nullptr);
  EXPECT_NE(lib->DecodeImage, nullptr);
  EXPECT_NE(lib->ImagePlane, nullptr);
  EXPECT_NE(HeifLibrary(), nullptr) << "the process-wide one opens the same file";

  // Absent: no library, and a reason that names the file.
  EXPECT_EQ(OpenHeifLibrary("libheif-absent.so.1", error), nullptr);
  EXPECT_NE(error.find("libheif-absent.so.1"), std::string::npos) << error;
  // A library without the decoder's functions is refused, not half used.
  EXPECT_EQ(OpenHeifLibrary("libz.so.1", error), nullptr);
  EXPECT_NE(error.find("heif_context_alloc"), std::string::npos) << error;
}

}  // namespace
