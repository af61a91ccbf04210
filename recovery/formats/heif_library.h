// The HEIF decoder library, opened on the first HEIC/AVIF picture rather than
// with the program: loading it starts its codecs, which costs every run
// (scans of cards without such pictures included) several milliseconds.
#pragma once

#include <libheif/heif.h>

#include <memory>
#include <string>

// The library's functions the thumbnail decoder calls.
struct TXHeifLibrary {
  decltype(&heif_context_alloc) ContextAlloc = nullptr;
  decltype(&heif_context_free) ContextFree = nullptr;
  decltype(&heif_context_set_maximum_image_size_limit) SetMaximumImageSizeLimit = nullptr;
  decltype(&heif_context_set_max_decoding_threads) SetMaxDecodingThreads = nullptr;
  decltype(&heif_context_read_from_reader) ReadFromReader = nullptr;
  decltype(&heif_context_get_primary_image_handle) GetPrimaryImageHandle = nullptr;
  decltype(&heif_image_handle_release) HandleRelease = nullptr;
  decltype(&heif_image_handle_get_width) HandleWidth = nullptr;
  decltype(&heif_image_handle_get_height) HandleHeight = nullptr;
  decltype(&heif_image_handle_get_luma_bits_per_pixel) HandleLumaBits = nullptr;
  decltype(&heif_image_handle_get_list_of_thumbnail_IDs) HandleThumbnailIds = nullptr;
  decltype(&heif_image_handle_get_thumbnail) HandleThumbnail = nullptr;
  decltype(&heif_decoding_options_alloc) DecodingOptionsAlloc = nullptr;
  decltype(&heif_decoding_options_free) DecodingOptionsFree = nullptr;
  decltype(&heif_decode_image) DecodeImage = nullptr;
  decltype(&heif_image_release) ImageRelease = nullptr;
  decltype(&heif_image_get_width) ImageWidth = nullptr;
  decltype(&heif_image_get_height) ImageHeight = nullptr;
  decltype(&heif_image_get_plane_readonly) ImagePlane = nullptr;
};

// The shared library the package depends on.
inline constexpr const char* kHeifLibraryFile = "libheif.so.1";

// Opens `file` and finds every function; null, with `error` saying why, when
// the file or a function is missing. An opened library stays loaded for the
// rest of the process (its codecs keep threads and state of their own).
std::unique_ptr<const TXHeifLibrary> OpenHeifLibrary(const char* file, std::string& error);

// The process-wide library, opened on the first call; null when it cannot be
// opened, after one line on stderr saying so (HEIC/AVIF pictures then do not
// decode, so such files are not announced).
const TXHeifLibrary* HeifLibrary();
