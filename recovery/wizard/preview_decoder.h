// Decodes the preview of one found file on a thread of its own; a newer request
// cancels an older one, wherever that has got to.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "recovery/disk/blocks.h"
#include "recovery/disk/stream_io.h"
#include "recovery/formats/picture.h"

class TXDRPreviewDecoder : public QObject {
 public:
  struct TXRequest {
    // The source the file was found on: a device or a card image file. The
    // decoder opens its own read-only copy, so it never shares a stream with
    // a recovery thread.
    std::string SourceName;
    bool Disk = false;
    TXBlocks Extents;
    std::string Extension;
  };
  struct TXResult {
    uint64_t Ticket = 0;
    QImage Picture;  // null when nothing could be decoded
    TXSize Size;     // the picture's own size, 0 when unknown
  };
  // Called in the main thread, only for the latest request.
  using TXDone = std::function<void(const TXResult&)>;

  explicit TXDRPreviewDecoder(TXDone done, QObject* parent = nullptr);
  ~TXDRPreviewDecoder() override;

  // Queues a decode, dropping or stopping any earlier one; its ticket.
  uint64_t Request(TXRequest request);
  // Drops or stops the current decode; nothing will be delivered for it.
  void Cancel();
  // Decodes that were stopped or dropped because a newer request came.
  int Superseded() const { return Superseded_; }

 private:
  void Run();
  TXResult Decode(const TXRequest& request, uint64_t ticket);
  bool OpenSource(const TXRequest& request);

  TXDone Done_;
  std::mutex Lock_;
  std::condition_variable Wake_;
  std::optional<TXRequest> Pending_;
  bool Stop_ = false;
  std::atomic<uint64_t> Current_{0};
  std::atomic<int> Superseded_{0};
  // Decoder thread only.
  std::unique_ptr<TXCustomDiskIO> Source_;
  std::string SourceName_;
  bool SourceDisk_ = false;
  std::thread Thread_;
};
