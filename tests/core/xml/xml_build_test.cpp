// Building trees in place: slot reuse in the node pool, the intern tables
// across growth, wide start tags and the text runs of the whitespace modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_node_pool.h"
#include "src/core/xml/xml_parser.h"

namespace {

std::string BuildRecords(int count) {
  std::string xml = "<list>";
  for (int i = 0; i < count; ++i) {
    xml += "<item id=\"" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 3) + "\">text " + std::to_string(i) +
           "</item>";
  }
  return xml + "</list>";
}

TEST(XmlBuildTest, AParsedAgainDocumentReusesItsBlocksAndLeavesAKeptElementIntact) {
  XmlDocument document;
  const std::string xml = BuildRecords(3000);  // several element and attribute blocks
  ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
  XmlNodePool* pool = document.Pool();
  const size_t blocks = pool->SlotBlockBytes();
  EXPECT_GT(blocks, static_cast<size_t>(XmlNodePool::kElementBlockBytes + XmlNodePool::kAttributeBlockBytes));
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
    EXPECT_EQ(pool->SlotBlockBytes(), blocks) << "round " << round;  // started over in the same blocks
  }

  // An element of the pool living in another tree keeps its slots while the
  // document is parsed again: the slots given back around it are reused, its
  // own are not.
  XmlElement* kept = XmlElement::Create(pool);
  ASSERT_NE(kept, nullptr);
  kept->SetName("kept");
  ASSERT_NE(kept->AddAttributeCString("id", "1234"), nullptr);
  ASSERT_TRUE(kept->AddChildCString("leaf", nullptr));
  XmlDocument holder;
  ASSERT_TRUE(holder.Root()->InsertChild(kept));
  const size_t withKept = pool->SlotBlockBytes();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
    const XmlNodeArray& items = document.Root()->Children();
    ASSERT_EQ(items.Count(), 3000u);
    EXPECT_STREQ(items.At(2999)->GetTextValue().Text().Text(), "text 2999");
    EXPECT_EQ(pool->SlotBlockBytes(), withKept) << "round " << round;
    EXPECT_EQ(pool->RefCount(), 1u + 3u + 3001u + 6000u);  // document, kept, elements, attributes
  }
  EXPECT_STREQ(kept->GetNameField().Text(), "kept");
  EXPECT_EQ(kept->GetAttributeUInt("id", 0), 1234u);
  ASSERT_NE(kept->FirstChild(), nullptr);
  EXPECT_STREQ(kept->FirstChild()->GetNameField().Text(), "leaf");
  EXPECT_EQ(kept->FirstChild()->Parent(), kept);
  EXPECT_EQ(kept->Parent(), holder.Root());
}

TEST(XmlBuildTest, ValuesStaySharedWhileTheTablesGrow) {
  // Every value twice, the second half of the document after the first:
  // the value table grows several times between the two occurrences.
  constexpr int kValues = 5000;
  std::string xml = "<r>";
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kValues; ++i) xml += "<v a=\"value " + std::to_string(i) + "\"/>";
  }
  xml += "</r>";
  XmlDocument document;
  ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
  const XmlNodeArray& v = document.Root()->Children();
  ASSERT_EQ(v.Count(), 2u * kValues);
  for (int i = 0; i < kValues; ++i) {
    const oStringA& first = v.At(i)->Attributes().At(0)->Text();
    const oStringA& second = v.At(kValues + i)->Attributes().At(0)->Text();
    ASSERT_EQ(std::string(first.Text()), "value " + std::to_string(i));
    ASSERT_TRUE(first.SharesBufferWith(second)) << i;
    if (i != 0) {
      ASSERT_FALSE(first.SharesBufferWith(v.At(i - 1)->Attributes().At(0)->Text())) << i;
    }
  }
  EXPECT_EQ(document.Parser()->ValueTable().Count(), static_cast<uint32_t>(kValues));
  EXPECT_EQ(document.Parser()->NameTable().Count(), 3u);  // r, v, a
  EXPECT_GE(document.Parser()->ValueTable().SlotCount(), 2u * kValues);
}

TEST(XmlBuildTest, WideStartTagsKeepEveryAttributeInOrder) {
  // More attributes than the parser hashes ahead, with and without a pool.
  for (const bool noPool : {false, true}) {
    SCOPED_TRACE(noPool ? "heap" : "pool");
    std::string xml = "<e";
    for (int i = 0; i < 40; ++i) {
      xml += " n";
      xml += std::to_string(i);
      xml += "=\"v";
      xml += std::to_string(i % 7);
      xml += "\"";
    }
    xml += "><e n3=\"v3\"/></e>";
    XmlDocument document(true, noPool);
    ASSERT_TRUE(document.Parse(xml.data(), xml.size(), nullptr));
    const XmlAttributeList& attributes = document.Root()->Attributes();
    ASSERT_EQ(attributes.Count(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
      EXPECT_EQ(std::string(attributes.At(i)->Name().Text()), std::string("n").append(std::to_string(i)));
      EXPECT_EQ(std::string(attributes.At(i)->Text().Text()), std::string("v").append(std::to_string(i % 7)));
    }
    // Shared past the hashed-ahead ones too, and with the child's.
    EXPECT_TRUE(attributes.At(31)->Text().SharesBufferWith(attributes.At(3)->Text()));
    const XmlAttribute* child = document.Root()->FirstChild()->Attributes().At(0);
    EXPECT_TRUE(child->Name().SharesBufferWith(attributes.At(3)->Name()));
    EXPECT_TRUE(child->Text().SharesBufferWith(attributes.At(38)->Text()));
    if (!noPool) {
      EXPECT_EQ(document.Pool()->RefCount(), 1u + 2u + 41u);  // document, elements, attributes
    }
  }
}

struct TextRunCase {
  const char* xml;
  const char* collapse;
  const char* keepLineBreaks;
};

TEST(XmlBuildTest, LongRunsOfTextKeepTheirBytesAndBreaks) {
  const TextRunCase cases[] = {
      {"<a>abcdefghij klmnop</a>", "abcdefghij klmnop", "abcdefghij klmnop"},
      {"<a>\xC3\xA9t\xC3\xA9  \xE2\x82\xAC</a>", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
      {"<a>one\n\n\ttwo  three\nfour</a>", "one two three four", "one\ntwo three\nfour"},
      {"<a>x&amp;y&#9;z</a>", "x&y z", "x&y z"},
      {"<a>run<b/>on<b/> end </a>", "runon end", "runon end"},
  };
  for (const TextRunCase& c : cases) {
    SCOPED_TRACE(c.xml);
    for (const XmlWhitespace mode : {XmlWhitespace::Collapse, XmlWhitespace::KeepLineBreaks}) {
      XmlDocument document;
      ASSERT_TRUE(document.Parse(oStringA(c.xml), nullptr, mode));
      EXPECT_STREQ(document.Root()->GetTextValue().Text().Text(),
                   mode == XmlWhitespace::Collapse ? c.collapse : c.keepLineBreaks);
    }
  }
}

TEST(XmlBuildTest, SameBytesComparesEveryByteOfEveryLength) {
  for (uint32_t length = 1; length <= 40; ++length) {
    std::string a(length, 'a');
    for (uint32_t i = 0; i < length; ++i) a[i] = static_cast<char>('A' + i % 50);
    std::string b = a;
    EXPECT_TRUE(XmlInternTable::SameBytes(a.data(), b.data(), length)) << length;
    for (uint32_t at = 0; at < length; ++at) {
      b = a;
      b[at] = static_cast<char>(b[at] ^ 0x20);
      EXPECT_FALSE(XmlInternTable::SameBytes(a.data(), b.data(), length)) << length << " at " << at;
    }
  }
}

}  // namespace
