// Pack sources: the editable text form of a language pack, and its compilation into the
// pack container.
//
// A source is UTF-8 text. It starts with a header block of "Key: value" lines (Name, LgID,
// AppID, AppVer, and optionally Revision, Author, Contact, Comments, Data), where each
// "Document: file" line adds the file beside the source as a data item named after the
// file without its extension, its extension being the data class. Then come the texts, one
// per line: "$" and eight upper-case hexadecimal digits, "=", the text. In a text "\n",
// "\r", "\t" and "\\" stand for a line feed, a carriage return, a tab and a backslash.
// Lines starting with "#" and blank lines are ignored anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/language/lg_project.h"

// A source read into memory.
struct TXPackSource {
  TXOwned<TXLgProject> Project;
  // The texts in source order.
  std::vector<std::pair<TXTextID, std::string>> Texts;
  // The document files read.
  std::vector<std::filesystem::path> Documents;
};

// Reads the source text `text`; documents are read relative to `folder`. On a mistake,
// returns false with "line N: what" in `error` (`name` is put in front of it).
bool ParsePackSource(const std::string& text, const std::filesystem::path& folder, const std::string& name,
                     TXPackSource& source, std::string& error);
// Reads the source file at `path`.
bool ReadPackSource(const std::filesystem::path& path, TXPackSource& source, std::string& error);
// The pack container of a parsed source, written through the pack filer.
bool WritePack(TXPackSource& source, std::vector<uint8_t>& pack, std::string& error);
