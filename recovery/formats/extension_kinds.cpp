/*
 * Holds the picture, video and audio extension lists and answers questions about them: which kind
 * an extension is, and the combined table of all types. Lookups lower-case ASCII letters first, so
 * ".JPG" matches ".jpg". The table is built once, on first use.
 */
#include "recovery/formats/extension_kinds.h"

#include <algorithm>
#include <array>

using namespace std::string_view_literals;

namespace {

constexpr std::array kPicture{
    ".jpg"sv, ".arw"sv, ".cr2"sv, ".dng"sv, ".nef"sv, ".orf"sv, ".pef"sv, ".raf"sv,
    ".raw"sv, ".tif"sv, ".3fr"sv, ".ari"sv, ".bay"sv, ".bmp"sv, ".cap"sv, ".crw"sv,
    ".dcr"sv, ".dcs"sv, ".drf"sv, ".eip"sv, ".erf"sv, ".fff"sv, ".gif"sv, ".iiq"sv,
    ".jp2"sv, ".jps"sv, ".k25"sv, ".kdc"sv, ".mef"sv, ".mos"sv, ".mpo"sv, ".mrw"sv,
    ".nrw"sv, ".pcd"sv, ".png"sv, ".pns"sv, ".psd"sv, ".ptx"sv, ".pxn"sv, ".r3d"sv,
    ".rw1"sv, ".rw2"sv, ".rwz"sv, ".srf"sv, ".sr2"sv, ".x3f"sv,
    // Added later, behind the first 46 so that positions stay.
    ".heic"sv, ".avif"sv, ".cr3"sv,
};
constexpr std::array kVideo{
    ".avi"sv, ".mov"sv, ".mp4"sv, ".mpg"sv, ".3g2"sv, ".3gp"sv, ".cam"sv, ".flv"sv, ".m1v"sv,
    ".m2t"sv, ".m2v"sv, ".m4v"sv, ".mpe"sv, ".mts"sv, ".rm"sv,  ".qt"sv,  ".wmv"sv,
    // Added later, behind the first 17.
    ".m2ts"sv,
};
constexpr std::array kAudio{
    ".mp3"sv, ".wma"sv, ".aif"sv, ".amr"sv, ".m4a"sv, ".m4b"sv, ".mid"sv, ".mp2"sv, ".ra"sv, ".wav"sv,
};

// This keeps the first() and subspan() calls in TableExtensions in range, since every list must
// still hold at least its first entries.
static_assert(kPicture.size() >= kFirstPictureExtensions && kVideo.size() >= kFirstVideoExtensions &&
              kAudio.size() >= kFirstAudioExtensions);

constexpr size_t kTableSize = kPicture.size() + kVideo.size() + kAudio.size();

bool Listed(std::span<const std::string_view> list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

// Only A to Z change; other bytes stay as they are, so ".CR3" becomes ".cr3".
std::string LowerExtension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::span<const std::string_view> PictureExtensions() { return kPicture; }
std::span<const std::string_view> VideoExtensions() { return kVideo; }
std::span<const std::string_view> AudioExtensions() { return kAudio; }

std::span<const std::string_view> TableExtensions() {
  // The table holds 77 types: pictures at 0 to 45, videos at 46 to 62, audio at 63 to 72, then
  // ".heic", ".avif" and ".cr3" at 73 to 75 and ".m2ts" at 76.
  static const std::array<std::string_view, kTableSize> table = [] {
    std::array<std::string_view, kTableSize> t{};
    size_t i = 0;
    const std::span<const std::string_view> lists[] = {kPicture, kVideo, kAudio};
    const size_t first[] = {kFirstPictureExtensions, kFirstVideoExtensions, kFirstAudioExtensions};
    for (int g = 0; g < 3; ++g)
      for (std::string_view ext : lists[g].first(first[g])) t[i++] = ext;
    for (int g = 0; g < 3; ++g)
      for (std::string_view ext : lists[g].subspan(first[g])) t[i++] = ext;
    return t;
  }();
  return table;
}

TXDRExtensionKind ExtensionKind(std::string_view extension) {
  // ".MP4" is lower-cased to ".mp4" and then found in the video list.
  const std::string lower = LowerExtension(extension);
  if (Listed(kPicture, lower)) return ekPicture;
  if (Listed(kVideo, lower)) return ekVideo;
  if (Listed(kAudio, lower)) return ekAudio;
  return ekOther;
}
