// LOD group descriptions: the document read and written, the radius map,
// the checks of an item's block, and saving.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/lod_group_desc.h"
#include "graphics_test_support.h"

namespace graphics_test {
namespace {

// Checks LOD group descriptions by building small XML documents from strings, parsing them and
// comparing the entries, the radius map and the text written back. Document wraps table markup in
// the root and description elements, Table makes one item, and ParseText hands the bytes to the
// parser, so a test states just what varies. Round trips parse the written text into a second
// description instead of comparing it whole.
std::string Document(const std::string& tables) {
  return "<XMLResDocument version=\"1\"><LODGroupDesc symbol=\"Ships\">" + tables + "</LODGroupDesc></XMLResDocument>";
}

// Radius and maximum distance are taken as text, not numbers, so that a case can pass "big" where
// a number belongs.
std::string Table(const char* radius, const char* maxDistance, const std::string& distances) {
  return std::string("<item><Radius>") + radius + "</Radius><MaxDistance>" + maxDistance + "</MaxDistance><Distances>" +
         distances + "</Distances></item>";
}

// The length is size(), which leaves out the string's terminator. A test that looks at the result
// alone leaves error null.
bool ParseText(const std::string& text, LODGroupDesc& out, oStringA* error = nullptr) {
  return LODGroupDesc::Parse(text.data(), text.size(), out, error);
}

TEST(LODGroupDesc, TablesKeepTheFirstOfARadiusAndAreWrittenAscending) {
  LODGroupDesc desc;
  // The second table for radius 50 differs in every value, so keeping the last one or merging the
  // two would show below.
  ASSERT_TRUE(ParseText(Document("<Tables>" + Table("50", "9000", "<item>100</item><item>400</item>") +
                                 Table("10", "2000", "") + Table("50", "1", "<item>1</item>") + "</Tables>"),
                        desc));
  EXPECT_STREQ(desc.symbol.Text(), "Ships");
  EXPECT_EQ(desc.Entries().size(), 3u) << "entries in file order";
  const auto tables = desc.Tables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables.at(50.0f).maxDistance, 9000.0f) << "the first table of a radius wins";
  EXPECT_EQ(tables.at(50.0f).count, 2u);
  EXPECT_EQ(tables.at(50.0f).distances[1], 400.0f);
  EXPECT_EQ(tables.at(50.0f).distances[2], FLT_MAX) << "unused distances";
  oStringA text;
  ASSERT_TRUE(desc.WriteDocument(text));
  const std::string written = text.Text();
  EXPECT_LT(written.find("<Radius>10.000000</Radius>"), written.find("<Radius>50.000000</Radius>"));
  EXPECT_NE(written.find("<Distances />"), std::string::npos) << "count 0 writes an empty element";
  LODGroupDesc back;
  ASSERT_TRUE(ParseText(written, back));
  // Three entries were read (50, 10, 50) but one table is written for each radius, so two come
  // back.
  EXPECT_EQ(back.Entries().size(), 2u);
  EXPECT_EQ(back.Tables().at(10.0f).maxDistance, 2000.0f);
}

TEST(LODGroupDesc, NoTablesWriteAnEmptyTablesElement) {
  LODGroupDesc desc;
  // The description has no Tables element at all here, which parsing accepts.
  ASSERT_TRUE(ParseText(Document(""), desc));
  oStringA text;
  ASSERT_TRUE(desc.WriteDocument(text));
  EXPECT_NE(std::string(text.Text()).find("<Tables />"), std::string::npos) << text.Text();
}

TEST(LODGroupDesc, BadDocumentsAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not XML", "<XMLResDocument>"},
      {"other root", "<Doc><LODGroupDesc/></Doc>"},
      {"no description", "<XMLResDocument/>"},
      {"radius not a number", Document("<Tables>" + Table("big", "1", "") + "</Tables>")},
      {"seven distances", Document("<Tables>" +
                                   Table("1", "1",
                                         "<item>1</item><item>2</item><item>3</item>"
                                         "<item>4</item><item>5</item><item>6</item><item>7</item>") +
                                   "</Tables>")},
      {"distance not a number", Document("<Tables>" + Table("1", "1", "<item>nan</item>") + "</Tables>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Description and error are fresh for each case, so text left by an earlier failure cannot
    // satisfy the check on the reason.
    LODGroupDesc desc;
    oStringA error;
    EXPECT_FALSE(ParseText(c.text, desc, &error));
    EXPECT_FALSE(error.IsEmpty());
  }
}

TEST(LODGroupDescResourceType, ItemTextMustEndInsideItsBlock) {
  const std::string text = Document("<Tables>" + Table("1", "2", "") + "</Tables>");
  // One byte more than size() takes in the terminator that c_str() guarantees. The next call stops
  // just before it, and the same text is refused.
  EXPECT_NE(LODGroupDescResourceType::ParseItem("ok", text.c_str(), text.size() + 1), nullptr);
  EXPECT_EQ(LODGroupDescResourceType::ParseItem("cut", text.data(), text.size()), nullptr);
}

class LODSaveTest : public FilesTest {};

TEST_F(LODSaveTest, SaveNeedsALooseFile) {
  LODGroupDesc desc;
  ASSERT_TRUE(ParseText(Document("<Tables>" + Table("3", "30", "<item>10</item>") + "</Tables>"), desc));
  EXPECT_FALSE(desc.Save()) << "no loose file behind it";
  // The path is the one thing changed between the refused save and the accepted one.
  desc.filePath = PathA("lod/Ships.lodGrp");
  ASSERT_TRUE(desc.Save());
  LODGroupDesc back;
  const std::string text = Read("lod/Ships.lodGrp");
  ASSERT_TRUE(ParseText(text, back));
  EXPECT_EQ(back.Tables().at(3.0f).distances[0], 10.0f);
}

}  // namespace
}  // namespace graphics_test
