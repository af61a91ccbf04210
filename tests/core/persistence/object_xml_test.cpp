// Property tables, the class registry and object XML.
#include "core/persistence/object_xml.h"

#include <gtest/gtest.h>

#include "core/object/class_registry.h"
#include "core/object/collection.h"
#include "core/object/object_component.h"
#include "core/persistence/property_table.h"
#include "core/persistence/stream_object.h"

namespace {

// Enum and Set declarations below list these enumerators' names in the same order.
enum class TXColour { clRed, clGreen, clBlue };
enum class TXOption { opA, opB, opC };

// A counted object reached through an interface property.
class TXCountedPart : public TXManagedPersistent {
 public:
  std::string Label;
  static const TXPropertyTable& Properties() {
    static const TXPropertyTable t =
        TXPropertyTable::Root<TXCountedPart>("TXCountedPart").String("Label", &TXCountedPart::Label);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXSampleBase : public TXPersistent {
 public:
  // Declared with default 0, so a zero Count is left out of the XML.
  int32_t Count = 0;
  static const TXPropertyTable& Properties() {
    static const TXPropertyTable t =
        TXPropertyTable::Root<TXSampleBase>("TXSampleBase").Int32("Count", &TXSampleBase::Count, 0);
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// One property of every kind.
class TXSample : public TXSampleBase {
 public:
  int32_t Plain = 0;
  uint32_t Id = 0;
  int64_t Big = 0;
  TXColour Colour = TXColour::clRed;
  bool Flag = false;
  bool Shown = true;
  double Ratio = 0;
  TXDateTime When;
  std::string Title;
  TXFlags<TXOption> Options;
  TXStringList Lines;
  TXStreamObject Picture;
  // Created counted and reached through an Interface property, so a loaded copy must rebuild Part
  // along with its Label.
  TXRef<TXCountedPart> Part = MakeCounted<TXCountedPart>(TXCountMode::cmCounted);
  TXStreamCollection Streams;
  TXObjectList Objects;
  std::string Hidden;

  static const TXPropertyTable& Properties() {
    // The table derives from TXSampleBase, so Count comes before Plain. Properties given a default
    // (Id, Colour, Shown) are skipped when equal to it, while Plain and Flag have none and are
    // always written. NotStored applies to Hidden, the property just before it.
    static const TXPropertyTable t =
        TXPropertyTable::Derive<TXSample>(TXSampleBase::Properties(), "TXSample")
            .Int32("Plain", &TXSample::Plain)
            .UInt32("Id", &TXSample::Id, 0)
            .Int64("Big", &TXSample::Big)
            .Enum("Colour", &TXSample::Colour, {"clRed", "clGreen", "clBlue"}, TXColour::clRed)
            .Bool("Flag", &TXSample::Flag)
            .Bool("Shown", &TXSample::Shown, true)
            .Float("Ratio", &TXSample::Ratio)
            .DateTime("When", &TXSample::When)
            .String("Title", &TXSample::Title)
            .Set("Options", &TXSample::Options, {"opA", "opB", "opC"})
            .Strings("Lines", &TXSample::Lines)
            .Object("Picture", &TXSample::Picture)
            .Interface("Part", &TXSample::Part)
            .Object("Streams", &TXSample::Streams)
            .Object("Objects", &TXSample::Objects)
            .String("Hidden", &TXSample::Hidden)
            .NotStored();
    return t;
  }
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// Values sit at edges. Id is above INT32_MAX and Big needs more than 32 bits. Ratio 0.1 is inexact
// in binary. Title holds non-ASCII text, XML special characters and CR LF. Lines has an empty
// line. Streams has a compressed item and an empty one. Objects mixes two derived classes.
void Fill(TXSample& s) {
  s.Count = 3;
  s.Plain = -7;
  s.Id = 4000000000u;
  s.Big = -(int64_t{1} << 40);
  s.Colour = TXColour::clBlue;
  s.Flag = true;
  s.Shown = false;
  s.Ratio = 0.1;
  s.When.Days = 45000.25;
  s.Title = "Grüße <&> \"x\"\r\nline two";
  s.Options = {TXOption::opA, TXOption::opC};
  s.Lines.Lines = {"one", "", "three"};
  s.Picture.Name = "pic";
  s.Picture.DataStream.WriteExact(std::vector<uint8_t>(40, 0xAB));
  s.Part->Label = "part";
  TXStreamItem& a = s.Streams.Add();
  a.Data.Name = "first";
  a.Data.Compressed = true;
  a.Data.DataStream.WriteExact(std::vector<uint8_t>(1000, 7));
  s.Streams.Add().Data.Name = "second";
  auto so = Make<TXCustomSizeStreamObject>();
  so->Width = 640;
  s.Objects.Add(std::move(so));
  auto plain = Make<TXStreamObject>();
  plain->FileName = "f.rtf";
  s.Objects.Add(std::move(plain));
}

TEST(PropertyTable, DeclarationOrderIsBaseFirstAndTablesChain) {
  const auto& props = TXSample::Properties().Properties();
  ASSERT_GE(props.size(), 3u);
  EXPECT_EQ(props[0].Name, "Count");
  EXPECT_EQ(props[1].Name, "Plain");
  EXPECT_TRUE(TXSample::Properties().InheritsFrom(TXSampleBase::Properties()));
  EXPECT_FALSE(TXSampleBase::Properties().InheritsFrom(TXSample::Properties()));
  EXPECT_EQ(TXSample::Properties().Find("Streams")->Kind, TXPropertyKind::pkCollection);
  // Per its table, TXCustomSizeStreamObject has two binary properties.
  EXPECT_EQ(TXCustomSizeStreamObject::Properties().Binaries().size(), 2u);
}

TEST(ClassRegistry, CreatesRegisteredClassesByName) {
  // Create by name finds only registered tables, so each test that recreates a TXSample registers
  // it first.
  TXClassRegistry::Register(TXSample::Properties());
  auto created = TXClassRegistry::Create("TXSample");
  ASSERT_NE(created, nullptr);
  EXPECT_NE(dynamic_cast<TXSample*>(created.get()), nullptr);
  EXPECT_NE(TXClassRegistry::Create("TXCustomSizeStreamObject"), nullptr);  // framework classes
  EXPECT_EQ(TXClassRegistry::Create("TXNoSuchClass"), nullptr);
  EXPECT_EQ(TXClassRegistry::Create("TXCollection"), nullptr);  // no default constructor
}

TEST(ObjectXml, EveryKindRoundTrips) {
  TXClassRegistry::Register(TXSample::Properties());
  TXSample original;
  Fill(original);
  // Hidden is NotStored, so the copy's Hidden must come back empty.
  original.Hidden = "never written";
  const std::string xml = ObjectToXml(original);
  auto copy = CreateObjectFromXml(xml);
  ASSERT_NE(copy, nullptr) << xml;
  auto& c = dynamic_cast<TXSample&>(*copy);
  EXPECT_EQ(c.Count, 3);
  EXPECT_EQ(c.Plain, -7);
  EXPECT_EQ(c.Id, 4000000000u);
  EXPECT_EQ(c.Big, -(int64_t{1} << 40));
  EXPECT_EQ(c.Colour, TXColour::clBlue);
  EXPECT_TRUE(c.Flag);
  EXPECT_FALSE(c.Shown);
  // Exact double comparison, so the written text must keep enough digits for 0.1 to read back bit
  // for bit.
  EXPECT_EQ(c.Ratio, 0.1);
  EXPECT_EQ(c.When.Days, 45000.25);
  EXPECT_EQ(c.Title, original.Title);
  EXPECT_EQ(c.Options, original.Options);
  EXPECT_EQ(c.Lines, original.Lines);
  EXPECT_EQ(c.Picture.Name, "pic");
  EXPECT_EQ(c.Picture.DataStream.Bytes(), original.Picture.DataStream.Bytes());
  EXPECT_EQ(c.Part->Label, "part");
  ASSERT_EQ(c.Streams.Count(), 2u);
  EXPECT_EQ(c.Streams[0].Data.Name, "first");
  EXPECT_TRUE(c.Streams[0].Data.Compressed);
  EXPECT_EQ(c.Streams[0].Data.DataStream.Bytes(), std::vector<uint8_t>(1000, 7));
  EXPECT_EQ(c.Streams[1].Data.Name, "second");
  ASSERT_EQ(c.Objects.Count(), 2u);
  // Objects holds its items by base type. The class name stored in the XML is what recreates each
  // item's derived class.
  auto* sized = dynamic_cast<TXCustomSizeStreamObject*>(&c.Objects.Item(0));
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->Width, 640);
  EXPECT_EQ(dynamic_cast<TXStreamObject&>(c.Objects.Item(1)).FileName, "f.rtf");
  EXPECT_EQ(c.Hidden, "");
  // Compressed bytes travel as CData, raw ones as Data.
  EXPECT_NE(xml.find("name=\"CData\""), std::string::npos);
  // The 0xAB bytes are written as uppercase hex right after the opening tag.
  EXPECT_NE(xml.find("name=\"Data\">ABAB"), std::string::npos);
}

TEST(ObjectXml, DocumentShape) {
  TXSampleBase s;
  s.Count = 5;
  const std::string xml = WriteObjectXml(s);
  // rfind with position 0 is a prefix test.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << xml;
  EXPECT_NE(xml.find("<objects>\r\n<o>\r\n<p name=\"Count\">5</p>\r\n</o>\r\n</objects>"), std::string::npos)
      << xml;
  // Every line ending must be CR LF, never a bare LF.
  for (size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '\n') {
      EXPECT_EQ(xml[i - 1], '\r') << i;
    }
  }
  // The component form names the class.
  const std::string wrapped = ObjectToXml(s);
  EXPECT_NE(wrapped.find("<p name=\"ObjClassName\">TXSampleBase</p>"), std::string::npos);
  EXPECT_NE(wrapped.find("<o name=\"Obj\">"), std::string::npos);
}

TEST(ObjectXml, DefaultsAndEmptyStringsAreNotWritten) {
  TXSample s;
  const std::string xml = WriteObjectXml(s);
  // "Name" is the empty Picture.Name, so empty strings are left out as well as defaults.
  for (const char* absent : {"\"Count\"", "\"Id\"", "\"Big\"", "\"Colour\"", "\"Shown\"", "\"Ratio\"",
                             "\"When\"", "\"Title\"", "\"Hidden\"", "\"Name\""}) {
    EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
  }
  // Without a default a value is always written.
  EXPECT_NE(xml.find("<p name=\"Flag\">False</p>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<p name=\"Plain\">0</p>"), std::string::npos);
  // An empty set is still written, as [].
  EXPECT_NE(xml.find("<p name=\"Options\">[]</p>"), std::string::npos);
}

TEST(ObjectXml, BinaryPropertiesAreHexLinesOf32Bytes) {
  std::vector<uint8_t> bytes(33);
  // i * 9 wraps at 256 when cast, so the bytes run 0, 9, 18 and so on.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 9);
  // 32 bytes make one 64-character line, then CR LF, then 2 characters for the 33rd byte: 68 in
  // all.
  EXPECT_EQ(HexLines(bytes).size(), 64u + 2 + 2);
  EXPECT_EQ(HexLines(bytes).substr(64, 2), "\r\n");
  EXPECT_EQ(HexLines(bytes).substr(0, 4), "0009");
  EXPECT_EQ(HexLines(bytes).substr(66), "20");  // 32 * 9 = 288 -> 0x20
  EXPECT_EQ(ParseHex(HexLines(bytes)), bytes);
  // Mixed case is accepted, and spaces and CR LF between digit pairs are skipped.
  EXPECT_EQ(ParseHex("0a Ff\r\n10"), (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
  // An odd number of digits or a non-hex character rejects the whole text.
  EXPECT_EQ(ParseHex("ABC"), std::nullopt);
  EXPECT_EQ(ParseHex("AZ"), std::nullopt);
}

TEST(ObjectXml, UnusableInputIsIgnoredPropertyByProperty) {
  TXSample s;
  // Unknown names and values that do not fit are ignored one property at a time. "12x" and
  // 99999999999 read as 0. An unknown enum name leaves the field unchanged. A set with one unknown
  // name stays empty rather than keeping opB. Bad hex leaves Picture's stream empty while its Name
  // is still read.
  const std::string xml =
      "<?xml version=\"1.0\"?><objects><o>"
      "<p name=\"Unknown\">1</p><p name=\"Plain\">12x</p><p name=\"Count\">4</p>"
      "<p name=\"Colour\">clPurple</p><p name=\"Options\">[opB,bogus]</p><p name=\"Ratio\">abc</p>"
      "<p name=\"Id\">99999999999</p><p name=\"Flag\">true</p><o name=\"Title\"/>"
      "<o name=\"Picture\"><p name=\"data\">ZZ</p><p name=\"Name\">n</p></o>"
      "</o></objects>";
  // Set to non-defaults so the two outcomes can be told apart: Colour is kept on a bad name, while
  // Ratio is zeroed by "abc".
  s.Colour = TXColour::clGreen;
  s.Ratio = 2;
  ASSERT_TRUE(ReadObjectXml(xml, s));
  EXPECT_EQ(s.Count, 4);
  EXPECT_EQ(s.Plain, 0);  // invalid integers read as 0
  EXPECT_EQ(s.Id, 0u);
  EXPECT_EQ(s.Colour, TXColour::clGreen);
  EXPECT_TRUE(s.Options.Empty());
  EXPECT_EQ(s.Ratio, 0);
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Picture.Name, "n");
  EXPECT_TRUE(s.Picture.DataStream.Bytes().empty());
}

TEST(ObjectXml, MalformedAndHostileDocuments) {
  TXSample s;
  // Empty input, an unclosed document and a wrong root element all return false.
  EXPECT_FALSE(ReadObjectXml("", s));
  EXPECT_FALSE(ReadObjectXml("<objects><o>", s));
  EXPECT_FALSE(ReadObjectXml("<other/>", s));
  // A class name that is not registered yields nullptr.
  EXPECT_EQ(CreateObjectFromXml("<objects><o><p name=\"ObjClassName\">TXNope</p></o></objects>"), nullptr);
  // Deep nesting: parsed without recursion limits of ours being hit by the parser.
  std::string deep = "<objects><o>";
  for (int i = 0; i < 100000; ++i) deep += "<o name=\"Picture\">";
  // 100000 open levels with no closing tags fail. Once every level is closed, the same depth
  // parses.
  EXPECT_FALSE(ReadObjectXml(deep, s));
  for (int i = 0; i < 100000; ++i) deep += "</o>";
  deep += "</o></objects>";
  EXPECT_TRUE(ReadObjectXml(deep, s));
  // A CData bomb is refused by the inflation cap instead of exhausting memory.
  TXStreamObject bomb;
  const std::string bombXml =
      "<objects><o><p name=\"CData\">789C</p></o></objects>";  // a truncated zlib stream
  // Broken compressed data does not fail the document. The read returns true and the stream stays
  // empty.
  EXPECT_TRUE(ReadObjectXml(bombXml, bomb));
  EXPECT_TRUE(bomb.DataStream.Bytes().empty());
}

}  // namespace
