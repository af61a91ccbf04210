// What a restore did with each selected file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether restored files keep the folders the file system had them in, below
// the restore folder, or all go into the restore folder itself.
enum class TXRestoreLayout : uint8_t { rlFolders, rlFlat };

enum class TXRestoreFailure : uint8_t {
  rfNone,
  rfBadName,     // the found file's name cannot name a file in the folder
  rfNoFreeName,  // the search for a free name failed (SystemCode) or ran out
  rfCreate,      // the file could not be created
  rfWrite,       // writing or closing it failed (disk full, say); nothing is left
};

struct TXDRRestoredFile {
  size_t Index = 0;                   // in the found-file collection
  std::string Path;                   // where it was written; empty when it failed
  TXRestoreFailure Failure = TXRestoreFailure::rfNone;
  int32_t SystemCode = 0;             // errno of the failure
  int64_t UnreadableBytes = 0;        // written as zeros: they could not be read

  bool Restored() const { return Failure == TXRestoreFailure::rfNone; }
};

struct TXDRRestoreReport {
  size_t Selected = 0;                // files the restore was asked to write
  std::vector<TXDRRestoredFile> Files;  // one per file tried, in collection order

  size_t RestoredCount() const;
  size_t FailedCount() const;
  // Restored files with areas written as zeros.
  size_t WithUnreadableCount() const;
  // The outcome of the collection's file `index`; null when it was not tried.
  const TXDRRestoredFile* Find(size_t index) const;
  void Clear() { *this = {}; }
};
