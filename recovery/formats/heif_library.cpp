/*
 * Loads the HEIF shared library at run time and fills a table of pointers to its functions.
 * OpenHeifLibrary opens the file and looks up each function through Find. At the first function
 * that is missing, it closes the handle and returns null with the reason. HeifLibrary keeps the
 * result in a function-local static, so the open and its one stderr line happen once per process.
 */
#include "recovery/formats/heif_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

template <typename F>
bool Find(void* handle, const char* name, F& function, std::string& error) {
  // dlsym returns void*, and the cast to F gives each table field its exact signature. On a miss,
  // error names only the symbol; OpenHeifLibrary then puts the file name in front of it.
  function = reinterpret_cast<F>(dlsym(handle, name));
  if (function == nullptr) error = std::string(name) + " is missing";
  return function != nullptr;
}

}  // namespace

std::unique_ptr<const TXHeifLibrary> OpenHeifLibrary(const char* file, std::string& error) {
  error.clear();
  // RTLD_NOW resolves all of the library's symbols now, so a missing dependency fails here rather
  // than at a first call. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string(file) + " cannot be opened";
    return nullptr;
  }
  auto lib = std::make_unique<TXHeifLibrary>();
  // The && chain stops at the first function not found, so error names that one only and the
  // lookups after it are skipped.
  const bool found =
      Find(handle, "heif_context_alloc", lib->ContextAlloc, error) &&
      Find(handle, "heif_context_free", lib->ContextFree, error) &&
      Find(handle, "heif_context_set_maximum_image_size_limit", lib->SetMaximumImageSizeLimit, error) &&
      Find(handle, "heif_context_set_max_decoding_threads", lib->SetMaxDecodingThreads, error) &&
      Find(handle, "heif_context_read_from_reader", lib->ReadFromReader, error) &&
      Find(handle, "heif_context_get_primary_image_handle", lib->GetPrimaryImageHandle, error) &&
      Find(handle, "heif_image_handle_release", lib->HandleRelease, error) &&
      Find(handle, "heif_image_handle_get_width", lib->HandleWidth, error) &&
      Find(handle, "heif_image_handle_get_height", lib->HandleHeight, error) &&
      Find(handle, "heif_image_handle_get_luma_bits_per_pixel", lib->HandleLumaBits, error) &&
      Find(handle, "heif_image_handle_get_list_of_thumbnail_IDs", lib->HandleThumbnailIds, error) &&
      Find(handle, "heif_image_handle_get_thumbnail", lib->HandleThumbnail, error) &&
      Find(handle, "heif_decoding_options_alloc", lib->DecodingOptionsAlloc, error) &&
      Find(handle, "heif_decoding_options_free", lib->DecodingOptionsFree, error) &&
      Find(handle, "heif_decode_image", lib->DecodeImage, error) &&
      Find(handle, "heif_image_release", lib->ImageRelease, error) &&
      Find(handle, "heif_image_get_width", lib->ImageWidth, error) &&
      Find(handle, "heif_image_get_height", lib->ImageHeight, error) &&
      Find(handle, "heif_image_get_plane_readonly", lib->ImagePlane, error);
  if (!found) {
    error = std::string(file) + ": " + error;
    dlclose(handle);
    return nullptr;
  }
  // On success the handle is kept open but stored nowhere, so the library and the pointers in the
  // table stay valid for the rest of the process.
  return lib;
}

const TXHeifLibrary* HeifLibrary() {
  // Opened once, by whichever thread decodes the first such picture.
  static const std::unique_ptr<const TXHeifLibrary> library = [] {
    // A function-local static is initialized once, even with callers on several threads. A failed
    // open stays null, so later calls do not try again.
    std::string error;
    std::unique_ptr<const TXHeifLibrary> opened = OpenHeifLibrary(kHeifLibraryFile, error);
    if (!opened) std::fprintf(stderr, "HEIC and AVIF pictures cannot be decoded: %s\n", error.c_str());
    return opened;
  }();
  return library.get();
}
