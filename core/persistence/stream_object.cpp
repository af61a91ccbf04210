/*
 * Builds the property tables that persist stream objects and the two holders of one. A stream
 * object's bytes go out under at most one binary property: "Data" holds them raw when Compressed
 * is false, and "CData" holds them deflated when it is true. Either is stored only when StoreData
 * is set and the stream is not empty. Loading "CData" inflates with a cap of 268,435,456 bytes
 * (256 shifted left by 20). The custom-size table extends the stream table, and the item and box
 * tables publish their owned stream object as a "Data" object property.
 */
#include "core/persistence/stream_object.h"

#include "core/streams/zlib_streams.h"

namespace {

// The most a "CData" property may inflate to; its hex text is already in memory.
constexpr int64_t kMaxInflated = int64_t{256} << 20;

// Truncates before writing so a shorter load leaves no tail of earlier bytes, then rewinds so the
// next reader starts at the first byte.
void SetBytes(TXStreamObject& o, std::span<const uint8_t> bytes) {
  o.DataStream.SetSize(0);
  o.DataStream.SetPosition(0);
  o.DataStream.WriteExact(bytes);
  o.DataStream.SetPosition(0);
}

bool HasBytes(const TXStreamObject& o, bool compressed) {
  // Compressed picks the property, so the "Data" and "CData" predicates can never both be true for
  // one object.
  return o.StoreData && !o.DataStream.Bytes().empty() && o.Compressed == compressed;
}

std::vector<uint8_t> Deflate(const TXStreamObject& o) {
  TXMemoryStream source(o.DataStream.Bytes());
  TXMemoryStream packed;
  DeflateInto(source, source.GetSize(), packed, TXCompressionLevel::clDefault);
  return packed.Bytes();
}

// SetBytes runs only after InflateInto succeeds, so a failed inflate returns false and leaves the
// old bytes in place.
bool Inflate(TXStreamObject& o, std::span<const uint8_t> bytes) {
  TXMemoryStream source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TXMemoryStream plain;
  if (!InflateInto(source, plain, kMaxInflated)) return false;
  SetBytes(o, plain.Bytes());
  return true;
}

}  // namespace

const TXPropertyTable& TXStreamObject::Properties() {
  // Built once on the first call and shared by every later call; the derived table starts from the
  // localized base table.
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXStreamObject>(TXLocalizedPersistent::Properties(), "TXStreamObject")
          .String("Name", &TXStreamObject::Name)
          .Bool("Compressed", &TXStreamObject::Compressed)
          .String("DataClass", &TXStreamObject::DataClass)
          .String("FileName", &TXStreamObject::FileName)
          .String("Version", &TXStreamObject::Version)
          .Int64("Size", &TXStreamObject::Size)
          .DateTime("TimeStamp", &TXStreamObject::TimeStamp)
          .Binary("Data", [](const TXStreamObject& o) { return HasBytes(o, false); },
                  [](const TXStreamObject& o) { return o.DataStream.Bytes(); },
                  [](TXStreamObject& o, std::span<const uint8_t> b) {
                    // Raw bytes are taken as given; Compressed is not touched here, so it keeps
                    // whatever value is loaded for it.
                    SetBytes(o, b);
                    return true;
                  })
          .Binary("CData", [](const TXStreamObject& o) { return HasBytes(o, true); }, Deflate, Inflate);
  return table;
}

const TXPropertyTable& TXCustomSizeStreamObject::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXCustomSizeStreamObject>(TXStreamObject::Properties(),
                                                        "TXCustomSizeStreamObject")
          .Int32("Width", &TXCustomSizeStreamObject::Width)
          .Int32("Height", &TXCustomSizeStreamObject::Height);
  return table;
}

const TXPropertyTable& TXStreamItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXStreamItem>("TXStreamItem").Object("Data", &TXStreamItem::Data);
  return table;
}

const TXPropertyTable& TXStreamBox::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXStreamBox>("TXStreamBox").Object("Data", &TXStreamBox::Data);
  return table;
}
