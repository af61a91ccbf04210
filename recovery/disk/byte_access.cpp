/*
 * Wraps positioned reads of any TXStream so that a raised EXError or a short read leaves zeros in
 * the buffer and goes through the error check. The boolean result says only whether the position
 * was in range. The At variants seek through SeekTo first, and the Here variants check what
 * remains at the current position.
 */
#include "recovery/disk/byte_access.h"

#include <cstring>

#include "core/streams/error_record.h"

namespace {

// Reads into `buffer`; whatever is not read becomes zero and runs the error check.
void ReadOrZero(TXStream& stream, void* buffer, int64_t count) {
  int64_t got = 0;
  try {
    got = stream.Read(buffer, count);
  } catch (const EXError&) {
    // got falls back to 0, so the whole buffer is zeroed, including anything the raising read may
    // have placed there.
    got = 0;
  }
  if (got == count) return;
  if (got < 0) got = 0;
  std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(count - got));
  // Runs only on a shortfall, so a full read never triggers the check.
  CheckError();
}

}  // namespace

bool ReadByteAt(TXStream& stream, int64_t offset, uint8_t& value) {
  if (!SeekTo(stream, offset)) return false;
  ReadOrZero(stream, &value, 1);
  return true;
}

bool ReadByteHere(TXStream& stream, uint8_t& value) {
  if (stream.GetPosition() >= stream.GetSize()) return false;
  ReadOrZero(stream, &value, 1);
  return true;
}

bool ReadBytesAt(TXStream& stream, int64_t offset, void* buffer, int64_t count) {
  if (!SeekTo(stream, offset)) return false;
  if (count > 0) ReadOrZero(stream, buffer, count);
  return true;
}

bool ReadBytesHere(TXStream& stream, void* buffer, int64_t count) {
  // A count of zero or less passes whenever the position is not past the size.
  if (stream.GetSize() - stream.GetPosition() < count) return false;
  if (count > 0) ReadOrZero(stream, buffer, count);
  return true;
}

bool SeekTo(TXStream& stream, int64_t offset) {
  if (offset < 0 || offset >= stream.GetSize()) return false;
  return stream.Seek(offset, TXSeekOrigin::Beginning) == offset;
}
