#include <gtest/gtest.h>

#include <string>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadWholeFile;

// A fresh folder under /tmp with the file system started.
class XmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
  }
  void TearDown() override { oFileSystem::ShutDown(); }

  std::string PathOf(const char* name) const { return folder_.PathOf(name); }
  std::string Put(const char* name, const std::string& bytes) const {
    const std::string path = PathOf(name);
    test_support::WriteWholeFile(path, bytes);
    return path;
  }

  test_support::TempFolder folder_{"xml_file_test_"};
};

// The loader's wording for whitespace the XML standard forbids.
#define XML_TEST_WHITESPACE_TEXT            \
  "leading whitespace not allowed by speci" \
  "fication"
const char kWhitespaceMessage[] = "\nError : File contains " XML_TEST_WHITESPACE_TEXT ".";

TEST_F(XmlFileTest, LoadsAWholeFile) {
  oFile file(Put("a.xml", "<cfg><v>1</v>\n<w>two  words</w></cfg>").c_str(), kFileRead, nullptr, 65536);
  XmlDocument document;
  oStringA error;
  ASSERT_TRUE(document.LoadFromFile(&file, &error));
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_EQ(document.GetRootRef().FindChild("v").GetTextInt(0), 1);
  EXPECT_STREQ(document.GetRootRef().FindChild("w").GetText(oStringA()).Text(), "two words");
  EXPECT_EQ(document.GetRootRef().FindChild("w").Element()->StartLine(), 2u);
}

TEST_F(XmlFileTest, LeadingWhitespaceIsReportedButDoesNotFail) {
  struct Case {
    const char* bytes;
    bool result;
  } const cases[] = {
      {" <a>x</a>", true}, {"\t<a>x</a>", true}, {"\r\n<a>x</a>", true}, {"  \n\t ", false},  // only whitespace
      {"\n<a>", false},                                                                       // and a parse error
  };
  for (const Case& c : cases) {
    oFile file(Put("w.xml", c.bytes).c_str(), kFileRead, nullptr, 65536);
    XmlDocument document;
    oStringA error;
    EXPECT_EQ(document.LoadFromFile(&file, &error), c.result) << c.bytes;
    const std::string text = error.Text();
    ASSERT_GE(text.size(), sizeof(kWhitespaceMessage) - 1) << c.bytes;
    EXPECT_EQ(text.substr(text.size() - (sizeof(kWhitespaceMessage) - 1)), kWhitespaceMessage) << c.bytes;
  }
  // Without an error text the message goes to the standard output.
  const std::string path = Put("p.xml", " <a/>");
  oFile file(path.c_str(), kFileRead, nullptr, 65536);
  XmlDocument document;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(document.LoadFromFile(&file, nullptr));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Error : File '" + std::string(file.GetName().Text()) + "' contains " XML_TEST_WHITESPACE_TEXT ".\n");
}

TEST_F(XmlFileTest, EmptyMissingAndMalformedFiles) {
  XmlDocument document;
  oStringA error("kept");
  {
    oFile empty(Put("empty.xml", "").c_str(), kFileRead, nullptr, 65536);
    EXPECT_FALSE(document.LoadFromFile(&empty, &error));
    EXPECT_EQ(document.Root(), nullptr);
    EXPECT_STREQ(error.Text(), "kept");  // no message
  }
  {
    oFile missing(PathOf("missing.xml").c_str(), kFileRead, nullptr, 65536);
    EXPECT_FALSE(document.LoadFromFile(&missing, &error));
    EXPECT_STREQ(error.Text(), "kept");
  }
  EXPECT_FALSE(document.LoadFromFile(nullptr, &error));
  {
    // After a parse error the elements built so far stay; readers give the
    // caller's defaults for what is missing.
    oFile bad(Put("bad.xml", "<cfg>\n<v>7</v>\n<w>\n</cfg>").c_str(), kFileRead, nullptr, 65536);
    EXPECT_FALSE(document.LoadFromFile(&bad, &error));
    EXPECT_STREQ(error.Text(), "parsing XML, line 4: mismatched tag");
    EXPECT_EQ(document.GetRootRef().FindChild("v").GetTextInt(0), 7);
    EXPECT_EQ(document.GetRootRef().FindChild("x").GetTextInt(-5), -5);
  }
}

TEST_F(XmlFileTest, SavesTheSameBytesAsToAString) {
  XmlDocument document;
  document.Root()->SetName("big");
  // More than one 64 KB buffer of output.
  for (int i = 0; i < 3000; ++i) {
    XmlElement* child = nullptr;
    ASSERT_TRUE(document.Root()->AddChildCString("entry", &child));
    child->AddAttributeInt("index", i);
    child->TextValue().SetString(oStringA("text & more"));
  }
  oStringA expected;
  ASSERT_TRUE(document.SaveToString(expected, 0));
  ASSERT_GT(expected.Length(), 65536 * 2);
  const std::string path = PathOf("out.xml");
  {
    oFile file(path.c_str(), kFileWrite | kFileTruncate, nullptr, 65536);
    ASSERT_TRUE(document.SaveToFile(&file, 0));
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadWholeFile(path), std::string(expected.Text(), static_cast<size_t>(expected.Length())));

  // Loading it back gives the same tree.
  oFile in(path.c_str(), kFileRead, nullptr, 65536);
  XmlDocument again;
  ASSERT_TRUE(again.LoadFromFile(&in, nullptr));
  EXPECT_EQ(again.GetRootRef().CountChildren("entry"), 3000u);
  EXPECT_STREQ(again.GetRootRef().GetChild(2999).GetAttributeString("index", oStringA()).Text(), "2999");
}

TEST_F(XmlFileTest, SavingFailsWithoutRootOrFile) {
  XmlDocument rootless(true);
  const std::string path = PathOf("none.xml");
  {
    oFile file(path.c_str(), kFileWrite | kFileTruncate, nullptr, 65536);
    EXPECT_FALSE(rootless.SaveToFile(&file, 0));
    file.Close();
  }
  EXPECT_EQ(ReadWholeFile(path), "");
  XmlDocument document;
  EXPECT_FALSE(document.SaveToFile(nullptr, 0));
  oFile unopened(PathOf("no/such/folder/x.xml").c_str(), kFileWrite, nullptr, 65536);
  EXPECT_FALSE(document.SaveToFile(&unopened, 0));
}

}  // namespace
