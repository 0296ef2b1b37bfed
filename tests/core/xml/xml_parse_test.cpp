#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_node_pool.h"
#include "src/core/xml/xml_parser.h"

namespace {

std::string TextOf(const XmlElement* element) { return element->GetTextValue().Text().Text(); }

// Parses and answers the root's text (or "<error>" and the message).
std::string RootText(const char* xml, XmlWhitespace mode) {
  XmlDocument document;
  oStringA error;
  if (!document.Parse(oStringA(xml), &error, mode)) return std::string("<error>") + error.Text();
  return TextOf(document.Root());
}

struct WhitespaceCase {
  const char* xml;
  const char* collapse;
  const char* keepLineBreaks;
  const char* preserve;
};

TEST(XmlParseTest, WhitespaceModesTreatElementText) {
  const WhitespaceCase cases[] = {
      {"<a>  x \n  y  </a>", "x y", "x\ny", "  x \n  y  "},
      {"<a>x\n</a>", "x", "x\n", "x\n"},
      {"<a>x \t y</a>", "x y", "x y", "x \t y"},
      {"<a>\r\n\tx\r\n\r\n y \t</a>", "x y", "x\ny", "\n\tx\n\n y \t"},  // Expat turns CR LF into LF
      {"<a>x<b>y</b>z</a>", "xz", "xz", "xz"},
      {"<a>x <b/> z</a>", "x z", "x z", "x  z"},
      {"<a> <b/> </a>", "", "", "  "},
      {"<a><![CDATA[ <p> ]]></a>", " <p> ", " <p> ", " <p> "},
      // A run pending when a CDATA section starts is written before the next
      // ordinary character after it.
      {"<a>x <![CDATA[y]]>z</a>", "xy z", "xy z", "x yz"},
      {"<a>x\n<![CDATA[y]]></a>", "xy", "xy\n", "x\ny"},
      {"<a>&lt;&amp;&#65;</a>", "<&A", "<&A", "<&A"},
      {"<a/>", "", "", ""},
  };
  for (const WhitespaceCase& c : cases) {
    EXPECT_EQ(RootText(c.xml, XmlWhitespace::Collapse), c.collapse) << c.xml;
    EXPECT_EQ(RootText(c.xml, XmlWhitespace::KeepLineBreaks), c.keepLineBreaks) << c.xml;
    EXPECT_EQ(RootText(c.xml, XmlWhitespace::Preserve), c.preserve) << c.xml;
  }
  // Unknown modes, 0 included, collapse.
  EXPECT_EQ(RootText("<a> x  y </a>", static_cast<XmlWhitespace>(0)), "x y");
  EXPECT_EQ(RootText("<a> x  y </a>", static_cast<XmlWhitespace>(9)), "x y");
}

TEST(XmlParseTest, ChildTextIsKeptApartFromTheParents) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<a>one <b>two <c>three</c> four</b> five</a>"), nullptr));
  XmlElement* a = document.Root();
  XmlElement* b = a->FindChild("b");
  ASSERT_NE(b, nullptr);
  XmlElement* c = b->FindChild("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(TextOf(a), "one five");
  EXPECT_EQ(TextOf(b), "two four");
  EXPECT_EQ(TextOf(c), "three");
}

struct ErrorCase {
  const char* xml;
  const char* error;
};

TEST(XmlParseTest, ErrorsCarryExpatsLineAndMessage) {
  const ErrorCase cases[] = {
      {"<a>\n<b>\n</a>", "parsing XML, line 3: mismatched tag"},
      {"", "parsing XML, line 1: no element found"},
      {"<a>\n", "parsing XML, line 2: no element found"},
      {" <?xml version=\"1.0\"?><a/>", "parsing XML, line 1: XML or text declaration not at start of entity"},
      {"<a x='1' x='2'/>", "parsing XML, line 1: duplicate attribute"},
      {"<a/><b/>", "parsing XML, line 1: junk after document element"},
      {"<a>&bogus;</a>", "parsing XML, line 1: undefined entity"},
      {"<a>\n\n\n<b c=\"<\"/></a>", "parsing XML, line 4: not well-formed (invalid token)"},
  };
  for (const ErrorCase& c : cases) {
    XmlDocument document;
    oStringA error("previous text");
    EXPECT_FALSE(document.Parse(oStringA(c.xml), &error)) << c.xml;
    EXPECT_STREQ(error.Text(), c.error) << c.xml;
    // A failed parse leaves no root, not even the partial tree.
    EXPECT_EQ(document.Root(), nullptr) << c.xml;
    EXPECT_FALSE(document.GetRootRef().IsValid());
    EXPECT_EQ(document.GetRootRef().GetText(oStringA("default")), oStringA("default"));
  }
  // Without an error text the failure is only the result.
  XmlDocument document;
  EXPECT_FALSE(document.Parse(oStringA("<a>"), nullptr));
}

TEST(XmlParseTest, NewerExpatErrorsKeepTheirText) {
  // Entity amplification: Expat stops it with one of its newer error codes
  // (past the forty the original table had).
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  for (int level = 1; level <= 9; ++level) {
    xml += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) xml += "&lol" + std::to_string(level - 1) + ";";
    xml += "\">\n";
  }
  xml += "]>\n<lolz>&lol9;</lolz>\n";
  XmlDocument document;
  oStringA error;
  EXPECT_FALSE(document.Parse(oStringA(xml.c_str()), &error));
  const std::string text = error.Text();
  const size_t colon = text.find(": ", text.find("line "));
  ASSERT_NE(colon, std::string::npos) << text;
  EXPECT_GT(text.size(), colon + 2) << "the reason is missing: " << text;
  EXPECT_EQ(text.find("error "), std::string::npos) << text;  // Expat's own text, not a number
}

TEST(XmlParseTest, ParsingReplacesTheTreeAndRecordsLines) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<old/>"), nullptr));
  ASSERT_TRUE(document.Parse(oStringA("<?xml version=\"1.0\"?>\n<root a=\"1\" b=\"two\">\n"
                                      "  <item>\n  </item>\n  <item/>\n</root>\n"),
                             nullptr));
  XmlElement* root = document.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetNameField().Text(), "root");
  EXPECT_EQ(root->StartLine(), 2u);
  EXPECT_EQ(root->EndLine(), 6u);
  ASSERT_EQ(root->Attributes().Count(), 2u);
  EXPECT_STREQ(root->Attributes().At(0)->Name().Text(), "a");
  EXPECT_STREQ(root->Attributes().At(1)->Text().Text(), "two");
  // Reserved exactly for the start tag's attributes.
  ASSERT_EQ(root->Children().Count(), 2u);
  EXPECT_EQ(root->Children().At(0)->StartLine(), 3u);
  EXPECT_EQ(root->Children().At(0)->EndLine(), 4u);
  EXPECT_EQ(root->Children().At(1)->StartLine(), 5u);
  EXPECT_EQ(root->Children().At(1)->Parent(), root);
  EXPECT_EQ(root->Parent(), nullptr);
}

TEST(XmlParseTest, NamesAndShortValuesAreShared) {
  XmlDocument document;
  const std::string longText(30, 'q');
  const std::string xml =
      "<r><n k=\"v\">short</n><n k=\"v\">short</n><n>" + longText + "</n><n>" + longText + "</n><m k=\"short\"/></r>";
  ASSERT_TRUE(document.Parse(oStringA(xml.c_str()), nullptr));
  const XmlNodeArray& n = document.Root()->Children();
  ASSERT_EQ(n.Count(), 5u);
  EXPECT_TRUE(n.At(0)->GetNameField().SharesBufferWith(n.At(1)->GetNameField()));
  EXPECT_TRUE(n.At(0)->Attributes().At(0)->Name().SharesBufferWith(n.At(1)->Attributes().At(0)->Name()));
  EXPECT_TRUE(n.At(0)->Attributes().At(0)->Text().SharesBufferWith(n.At(1)->Attributes().At(0)->Text()));
  // Texts of up to 24 bytes share the value table with attribute values.
  EXPECT_TRUE(n.At(0)->GetTextValue().Text().SharesBufferWith(n.At(1)->GetTextValue().Text()));
  EXPECT_TRUE(n.At(0)->GetTextValue().Text().SharesBufferWith(n.At(4)->Attributes().At(0)->Text()));
  // Longer texts get strings of their own.
  EXPECT_EQ(TextOf(n.At(2)), longText);
  EXPECT_FALSE(n.At(2)->GetTextValue().Text().SharesBufferWith(n.At(3)->GetTextValue().Text()));

  // The tables live across parses.
  ASSERT_TRUE(document.Parse(oStringA("<n k=\"v\"/>"), nullptr));
  const XmlParser* parser = document.Parser();
  EXPECT_EQ(parser->NameTable().Count(), 4u);  // r, n, k, m
  EXPECT_EQ(parser->ValueTable().SlotCount(), 2 * XmlInternTable::kInitialEntries);
}

class RecordingDocument : public XmlDocument {
 public:
  void OnElementStarted(int32_t depth, XmlElement* element) override {
    events.push_back("+" + std::to_string(depth) + element->GetNameField().Text());
  }
  void OnElementEnded(int32_t depth, XmlElement* element) override {
    events.push_back("-" + std::to_string(depth) + element->GetNameField().Text() + "=" + TextOf(element));
  }
  std::vector<std::string> events;
};

TEST(XmlParseTest, DocumentIsToldOfEveryElement) {
  RecordingDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<a><b>t</b><c><d/></c></a>"), nullptr));
  const std::vector<std::string> expected = {"+0a", "+1b", "-1b=t", "+1c", "+2d", "-2d=", "-1c=", "-0a="};
  EXPECT_EQ(document.events, expected);
}

TEST(XmlParseTest, DeepDocumentsParseAndGoAwayWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::string xml;
  xml.reserve(kDepth * 7 + 16);
  for (int i = 0; i < kDepth; ++i) xml += "<e>";
  xml += "x";
  for (int i = 0; i < kDepth; ++i) xml += "</e>";
  XmlDocument document;
  ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
  oStringA out;
  ASSERT_TRUE(document.SaveToString(out, XmlWriteCompact));
  EXPECT_EQ(static_cast<size_t>(out.Length()), kXmlDeclarationLength + xml.size());
  EXPECT_EQ(std::memcmp(out.Text() + kXmlDeclarationLength, xml.data(), xml.size()), 0);
}

TEST(XmlParseTest, DocumentWithoutPoolUsesTheHeap) {
  XmlDocument document(true, true);
  EXPECT_EQ(document.Pool(), nullptr);
  EXPECT_EQ(document.Root(), nullptr);
  ASSERT_TRUE(document.Parse(oStringA("<a x=\"1\"><b/><b/><b/><b/><b/></a>"), nullptr));
  EXPECT_EQ(document.GetRootRef().CountChildren("b"), 5u);
  EXPECT_EQ(document.Root()->Children().Capacity(), 8u);
}

}  // namespace
