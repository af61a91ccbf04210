// Texts and groups of listed found files.
#include "recovery/wizard/found_file_texts.h"

#include <cstdio>

#include "core/language/text_format.h"
#include "recovery/formats/extension_kinds.h"

// Any extension that ExtensionKind does not report as video or audio lands in the image group,
// unknown ones included.
TXDRFileGroup FileGroupOfExtension(std::string_view extension) {
  switch (ExtensionKind(extension)) {
    case ekVideo:
      return fgVideo;
    case ekAudio:
      return fgAudio;
    default:
      return fgImage;
  }
}

std::string FileSizeText(int64_t bytes) {
  char text[64];
  const double size = static_cast<double>(bytes);
  // The steps are powers of 1024: 1023 gives "1023 bytes" and 1536 gives "1.50 KB". From
  // 1073741824 up, the GB branch is taken before MB is tried.
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%0.0f bytes", size);
  else if (bytes < 1048576)
    std::snprintf(text, sizeof text, "%0.2f KB", size / 1024.0);
  else if (bytes >= 1073741824)
    std::snprintf(text, sizeof text, "%0.2f GB", size / 1073741824.0);
  else
    std::snprintf(text, sizeof text, "%0.2f MB", size / 1048576.0);
  return text;
}

std::string PictureSizeText(TXSize size) {
  // A zero in either dimension counts as unknown and gives an empty text.
  if (size.Width == 0 || size.Height == 0) return {};
  return std::to_string(size.Width) + "x" + std::to_string(size.Height);
}

std::string CreatedDateText(const TXDRFileItem& item) {
  if (item.Created.IsZero()) return {};
  const TXDateTime::Civil c = item.Created.ToCivil();
  char text[64];
  // Each field is zero-padded to a fixed width (four digits for the year, two for the rest), so
  // every date text has the same length.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                c.Second);
  return text;
}

std::string ReassembledText(const TXDRFileItem& item) {
  if (!item.Status.IsReassembled()) return {};
  // The piece count passed to the text is the item's number of extents.
  return FormatLgText("$82007E5B"_tx, static_cast<int>(item.Extents.Count()));
}
