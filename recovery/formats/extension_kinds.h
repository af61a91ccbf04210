// What kind of media a file extension names, for the view.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum TXDRExtensionKind : int32_t { ekOther = 0, ekPicture = 1, ekVideo = 2, ekAudio = 3 };

// The extension with its leading dot, ASCII letters lower-cased.
std::string LowerExtension(std::string_view extension);

// The lists in table order.
std::span<const std::string_view> PictureExtensions();
std::span<const std::string_view> VideoExtensions();
std::span<const std::string_view> AudioExtensions();

// Picture, video or audio by the lists above (first match wins), else other.
TXDRExtensionKind ExtensionKind(std::string_view extension);
