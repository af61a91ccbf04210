// What kind of media a file extension names, for the view.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum TXDRExtensionKind : int32_t { ekOther = 0, ekPicture = 1, ekVideo = 2, ekAudio = 3 };

// The extension with its leading dot, ASCII letters lower-cased.
std::string LowerExtension(std::string_view extension);

// How many entries each list had at first. Later additions follow them in
// their list, and in the table of all types behind every first entry, so that
// the positions of the first types (settings, icon lists) stay.
inline constexpr size_t kFirstPictureExtensions = 46;
inline constexpr size_t kFirstVideoExtensions = 17;
inline constexpr size_t kFirstAudioExtensions = 10;

// The lists in table order.
std::span<const std::string_view> PictureExtensions();
std::span<const std::string_view> VideoExtensions();
std::span<const std::string_view> AudioExtensions();
// Every type: the first entries of the picture, video and audio lists, then
// the later additions of each list in that order.
std::span<const std::string_view> TableExtensions();

// Picture, video or audio by the lists above (first match wins), else other.
TXDRExtensionKind ExtensionKind(std::string_view extension);
