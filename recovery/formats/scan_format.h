// The base of every carved format: start check, end search and thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/streams/stream.h"
#include "recovery/disk/blocks.h"
#include "recovery/disk/search.h"
#include "recovery/formats/picture.h"

class TXDRScanFormat;

// What a format class answers without an object: its id, extension and the
// signature groups (bit g for group g) that start its files.
struct TXDRScanFormatClass {
  uint8_t Id;
  std::string_view Name;
  std::string_view Extension;
  uint32_t SignatureGroups;
  const TXDRScanFormatClass* Parent;  // null for the base
  std::unique_ptr<TXDRScanFormat> (*Create)();

  // This class or one derived from it.
  bool InheritsFrom(const TXDRScanFormatClass& other) const;
  std::unique_ptr<TXDRScanFormat> New() const { return Create(); }
};

// The program-wide boxes thumbnails and previews are fitted into; set once at
// start-up, read only afterwards.
TXSize ThumbnailBox();
TXSize PreviewBox();
void SetThumbnailBoxes(TXSize thumbnail, TXSize preview);

// Where the small picture of a file comes from.
enum class TXDRThumbnailKind {
  None,      // the format shows no picture: the thumbnail is "made" with nothing decoded
  WholeFile, // the file is a JPEG
  Embedded,  // a JPEG preview inside the file, at an offset from its start
  Format,    // only the format object decodes it (HEIC, camera previews it finds itself)
};

struct TXDRThumbnailPlace {
  TXDRThumbnailKind Kind = TXDRThumbnailKind::None;
  int64_t Offset = 0;  // of an embedded preview; 0 or less when the file has none
};

// What an end search found, as a value that any thread may read: the caller
// needs no format object afterwards to name, size or decode the file.
struct TXDRFoundEnd {
  int64_t Last = -1;  // the file's last byte (inclusive), -1 when none
  uint8_t FormatId = 0;  // as the search re-identified the file
  std::string_view Extension;
  TXSize PictureSize;  // from the file's own header, 0 x 0 when unknown
  TXDRThumbnailPlace Thumbnail;
};

// Decodes the picture `place` names in the file that `file` holds from its
// first byte into `box`; `size` receives the picture's own size (a preview's
// stays 0 x 0). True with nothing decoded for TXDRThumbnailKind::None.
// Raises like the stream's reads.
bool DecodeThumbnailAt(const TXDRThumbnailPlace& place, TXSize box, TXStream& file, TXSize& size,
                       TXPicture& image);

class TXDRScanFormat {
 public:
  TXDRScanFormat(const TXDRScanFormat&) = delete;
  TXDRScanFormat& operator=(const TXDRScanFormat&) = delete;
  virtual ~TXDRScanFormat() = default;

  // The class this object was created as.
  const TXDRScanFormatClass& ClassOf() const { return *Class_; }
  uint8_t FormatId() const { return Class_->Id; }
  std::string_view Extension() const { return Class_->Extension; }
  uint32_t SignatureGroups() const { return Class_->SignatureGroups; }

  // Whether the format can show a small picture of its files.
  virtual bool HasThumbnail() const { return false; }
  // Decodes the picture of the file held by `stream` (from its first byte) and
  // fits it into `box`; `size` receives the picture's own size. True with
  // nothing decoded for formats without pictures.
  virtual bool DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image);
  // Whether a carved file of the current kind counts only when its picture
  // decodes (a delimited file of any other kind counts either way).
  virtual bool NeedsPicture() const { return false; }
  // The position of the file's last byte (inclusive), or -1.
  virtual int64_t FindEnd(TXSearch& search, int64_t start);
  // Whether a file of this format starts at `start`.
  virtual bool Check(TXSearch& search, int64_t start);
  // Where the picture of the file the last FindEnd delimited lies.
  virtual TXDRThumbnailPlace ThumbnailPlace() const {
    return HasThumbnail() ? TXDRThumbnailPlace{TXDRThumbnailKind::Format, 0} : TXDRThumbnailPlace{};
  }

  // FindEnd, with everything it learnt about the file returned as a value.
  TXDRFoundEnd FindFileEnd(TXSearch& search, int64_t start);

  // The id this object stands for now; FindEnd may re-identify the file.
  uint8_t CurrentFormatId() const { return CurrentFormatId_; }
  // The extension of the class the current id maps to.
  std::string_view CurrentExtension() const;
  // Picture dimensions from the file's own header, 0 when unknown.
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }

  // Check of the file whose extents lie in `stream`, with a search that never
  // stops; false on any exception.
  bool Validate(TXStream& stream, const TXBlocks& extents);
  // The thumbnail (72 x 72 box) of the file whose extents lie in `stream`.
  bool MakeThumbnail(TXSize& size, TXPicture& image, const TXBlocks& extents, TXStream& stream);
  // The preview (600 x 600 box).
  bool MakePreview(TXSize& size, TXPicture& image, const TXBlocks& extents, TXStream& stream);

 protected:
  explicit TXDRScanFormat(const TXDRScanFormatClass& cls) : Class_(&cls), CurrentFormatId_(cls.Id) {}

  void SetCurrentFormatId(uint8_t id) { CurrentFormatId_ = id; }
  void SetDimensions(int32_t width, int32_t height) {
    Width_ = width;
    Height_ = height;
  }

 private:
  bool MakePicture(TXSize box, TXSize& size, TXPicture& image, const TXBlocks& extents,
                   TXStream& stream);

  const TXDRScanFormatClass* Class_;
  uint8_t CurrentFormatId_;
  int32_t Width_ = 0;
  int32_t Height_ = 0;
};

// The descriptor of the base class (no id of its own).
const TXDRScanFormatClass& ScanFormatBaseClass();

// The factory every format class's descriptor holds.
template <class T>
std::unique_ptr<TXDRScanFormat> MakeScanFormat() {
  return std::make_unique<T>();
}
