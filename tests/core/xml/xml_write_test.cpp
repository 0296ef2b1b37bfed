/*
 * Checks the bytes the XML writer produces by comparing whole saved documents with literal text,
 * from a tiny tree to one that mixes text, children, attributes and an empty element. The layout,
 * append and round-trip tests share the tree that BuildMixed fills. The last test parses saved
 * output into a second document and saves that again, once indented with collapsed whitespace and
 * once compact with preserved whitespace. The parse mode has to match the write mode, since
 * indentation read back as text would change the next output.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/core/xml/xml_document.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

std::string Save(const XmlDocument& document, uint32_t flags) {
  oStringA out;
  EXPECT_TRUE(document.SaveToString(out, flags));
  return std::string(out.Text(), static_cast<size_t>(out.Length()));
}

TEST(XmlWriteTest, SmallDocumentIsWrittenByteForByte) {
  XmlDocument document;
  XmlElement* root = document.Root();
  root->SetName("Root");
  // All three characters of the value are special: a bare quote would end the attribute early, so
  // each is written as an entity.
  ASSERT_NE(root->AddAttributeCString("a", "<\"\""), nullptr);
  ASSERT_TRUE(root->AddChildCString("C", nullptr));
  EXPECT_EQ(Save(document, 0), kDeclaration +
                                   "<Root a=\"&lt;&quot;&quot;\">\r\n"
                                   "\t<C />\r\n"
                                   "</Root>\r\n");
  // Ties the constant to the literal: both count 41 bytes, the closing carriage return and line
  // feed included.
  EXPECT_EQ(kDeclaration.size(), kXmlDeclarationLength);
}

// A tree with every shape: text and children, text only, empty, attributes
// with every escaped byte, UTF-8 passing unchanged.
void BuildMixed(XmlDocument& document) {
  XmlElement* root = document.Root();
  root->SetName("cfg");
  root->AddAttributeCString("v", "a\nb\r\"&'<>\xC3\xA9");
  root->TextValue().SetString(oStringA("root <text>"));
  XmlElement* section = nullptr;
  ASSERT_TRUE(root->AddChildCString("section", &section));
  section->AddAttributeInt("n", -3);
  XmlElement* item = nullptr;
  ASSERT_TRUE(section->AddChildCString("item", &item));
  item->TextValue().SetString(oStringA("x&y"));
  ASSERT_TRUE(section->AddChildCString("empty", nullptr));
}

TEST(XmlWriteTest, LayoutOfTextChildrenAndEmptyElements) {
  XmlDocument document;
  BuildMixed(document);
  EXPECT_EQ(Save(document, 0), kDeclaration +
                                   "<cfg v=\"a&#xA;b&#xD;&quot;&amp;&apos;&lt;&gt;\xC3\xA9\">\r\n"
                                   "\troot &lt;text&gt;\r\n"
                                   "\t<section n=\"-3\">\r\n"
                                   "\t\t<item>x&amp;y</item>\r\n"
                                   "\t\t<empty />\r\n"
                                   "\t</section>\r\n"
                                   "</cfg>\r\n");
  // Compact drops the tabs and every line end after the declaration, the last one included; the
  // declaration keeps its own.
  EXPECT_EQ(Save(document, XmlWriteCompact),
            kDeclaration +
                "<cfg v=\"a&#xA;b&#xD;&quot;&amp;&apos;&lt;&gt;\xC3\xA9\">root &lt;text&gt;<section n=\"-3\">"
                "<item>x&amp;y</item><empty /></section></cfg>");
  // Leaving out the root tags also loses the root's attribute v, but its text and children keep
  // the one tab they had inside it.
  EXPECT_EQ(Save(document, XmlWriteNoRootTags), kDeclaration +
                                                    "\troot &lt;text&gt;\r\n"
                                                    "\t<section n=\"-3\">\r\n"
                                                    "\t\t<item>x&amp;y</item>\r\n"
                                                    "\t\t<empty />\r\n"
                                                    "\t</section>\r\n");
}

TEST(XmlWriteTest, TextFlagsChooseCDataRawOrEscaped) {
  // With both flags set, CDATA wins over raw. A line feed keeps a text out of the CDATA section
  // too: it is escaped as a character reference, while raw passes it unchanged.
  struct Case {
    const char* text;
    uint32_t flags;
    const char* written;
  } const cases[] = {
      {"a<b", 0, "<t>a&lt;b</t>\r\n"},
      {"a<b", XmlWriteTextRaw, "<t>a<b</t>\r\n"},
      {"a<b", XmlWriteTextCData, "<t><![CDATA[a<b]]></t>\r\n"},
      {"a<b", XmlWriteTextCData | XmlWriteTextRaw, "<t><![CDATA[a<b]]></t>\r\n"},
      {"a\nb", XmlWriteTextCData, "<t>a&#xA;b</t>\r\n"},
      {"a\nb", XmlWriteTextRaw, "<t>a\nb</t>\r\n"},
      // A text holding the section's terminator is escaped instead.
      {"x]]>y", XmlWriteTextCData, "<t>x]]&gt;y</t>\r\n"},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    document.Root()->SetName("t");
    document.Root()->TextValue().SetString(oStringA(c.text));
    EXPECT_EQ(Save(document, c.flags), kDeclaration + c.written) << c.text << " " << c.flags;
  }
}

TEST(XmlWriteTest, NothingIsWrittenWithoutARoot) {
  // Built with true, this document has no root to write, and the failed save leaves out as it was.
  // Clear then supplies a root with an empty name, which is why nothing stands before the space in
  // the tag below.
  XmlDocument document(true);
  oStringA out("untouched");
  EXPECT_FALSE(document.SaveToString(out, 0));
  EXPECT_STREQ(out.Text(), "untouched");
  EXPECT_TRUE(document.Clear());
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_TRUE(document.SaveToString(out, 0));
  EXPECT_EQ(std::string(out.Text()), kDeclaration + "< />\r\n");
}

TEST(XmlWriteTest, AppendXmlWritesAnElementAtADepth) {
  XmlDocument document;
  BuildMixed(document);
  XmlElement* section = document.Root()->FindChild("section");
  oStringA out("prefix|");
  // The output is added behind the existing prefix and carries no declaration. Depth 2 puts two
  // tabs before the section and three before its children.
  section->AppendXml(out, 2, 0);
  EXPECT_STREQ(out.Text(),
               "prefix|\t\t<section n=\"-3\">\r\n\t\t\t<item>x&amp;y</item>\r\n\t\t\t<empty />\r\n\t\t</section>\r\n");
}

TEST(XmlWriteTest, SavedDocumentsParseBackToTheSameBytes) {
  XmlDocument document;
  BuildMixed(document);
  XmlElement* extra = nullptr;
  ASSERT_TRUE(document.Root()->AddChildCString("multi", &extra));
  extra->TextValue().SetString(oStringA("one two"));
  extra->SetAttributeFloat("f", 0.1f);
  const std::string indented = Save(document, 0);
  XmlDocument again;
  oStringA error;
  // The indentation is whitespace that collapsing drops again.
  ASSERT_TRUE(again.Parse(oStringA(indented.c_str()), &error, XmlWhitespace::Collapse)) << error.Text();
  // The line feed and carriage return come back because they were written as character references,
  // which XML attribute normalisation does not turn into spaces.
  EXPECT_STREQ(again.Root()->Attributes().At(0)->Text().Text(), "a\nb\r\"&'<>\xC3\xA9");
  EXPECT_FLOAT_EQ(again.Root()->FindChild("multi")->GetAttributeFloat("f", 9.0f), 0.1f);
  EXPECT_EQ(Save(again, 0), indented);

  // Compact output adds no whitespace, so texts survive byte for byte.
  extra->TextValue().SetString(oStringA("line one\nline two\r\n  indented "));
  const std::string compact = Save(document, XmlWriteCompact);
  // The second parse into the same document replaces the first tree; leftovers would show in the
  // last comparison.
  ASSERT_TRUE(again.Parse(oStringA(compact.c_str()), &error, XmlWhitespace::Preserve)) << error.Text();
  EXPECT_STREQ(again.Root()->FindChild("multi")->GetTextValue().Text().Text(), "line one\nline two\r\n  indented ");
  EXPECT_EQ(Save(again, XmlWriteCompact), compact);
}

}  // namespace
