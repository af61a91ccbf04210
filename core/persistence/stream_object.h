// Named byte holders persisted with their bytes as a binary property ("Data" or "CData").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/collection.h"
#include "core/object/date_time.h"
#include "core/language/localized.h"
#include "core/streams/stream.h"

class TXStreamObject : public TXLocalizedPersistent {
 public:
  std::string Name;
  // The bytes are persisted deflated ("CData") rather than raw ("Data").
  bool Compressed = false;
  // The kind of data, a file extension such as ".xlg" or ".rtf".
  std::string DataClass;
  std::string FileName;
  std::string Version;
  int64_t Size = 0;
  TXDateTime TimeStamp;
  // The bytes are written with the object.
  bool StoreData = true;
  // The bytes.
  TXMemoryStream DataStream;

  // Published: Name, Compressed, DataClass, FileName, Version, Size, TimeStamp; binary
  // Data and CData.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A stream object with picture dimensions.
class TXCustomSizeStreamObject : public TXStreamObject {
 public:
  int32_t Width = 0;
  int32_t Height = 0;

  // Published: the stream object's properties, Width, Height.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A collection item owning one stream object.
class TXStreamItem : public TXCollectionItem {
 public:
  // The owned stream object.
  TXStreamObject Data;

  // Published: Data.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A component owning one stream object.
class TXStreamBox : public TXComponent {
 public:
  // The owned stream object.
  TXStreamObject Data;

  // Published: Data.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A collection of stream items.
using TXStreamCollection = TXTypedCollection<TXStreamItem>;
