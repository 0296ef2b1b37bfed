// The text file line reader: line ends, long lines, zero bytes, missing
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/file/line_reader.h"
#include "tests/core/file/file_test_support.h"

namespace {

using file_test::TempFolderTest;
using file_test::WritePlatformFile;

class LineReaderTest : public TempFolderTest {
 protected:
  // Every line the reader gives for a file of these bytes.
  std::vector<std::string> Lines(const std::string& bytes) {
    EXPECT_TRUE(WritePlatformFile(Platform("text"), bytes));
    TextFileLineReader reader(Name("text"));
    std::vector<std::string> lines;
    oStringA line;
    while (reader.ReadLine(line)) {
      lines.emplace_back(line.Text(), static_cast<size_t>(line.Length()));
      if (lines.size() > 10000) break;
    }
    EXPECT_FALSE(reader.ReadLine(line));
    return lines;
  }
};

using LineList = std::vector<std::string>;

TEST_F(LineReaderTest, LineEnds) {
  EXPECT_EQ(Lines("a\r\nb\nc"), (LineList{"a", "b", "c"}));
  EXPECT_EQ(Lines("one\ntwo\n"), (LineList{"one", "two"}));
  // The first "\n" ends the line, wherever a "\r\n" comes later.
  EXPECT_EQ(Lines("x\ny\r\n"), (LineList{"x", "y"}));
  EXPECT_EQ(Lines("a\rb\n"), (LineList{"a\rb"}));
  EXPECT_EQ(Lines("\n\r\n\n"), (LineList{"", "", ""}));
  EXPECT_EQ(Lines("last\r"), (LineList{"last\r"}));
  EXPECT_EQ(Lines(""), LineList{});
}

TEST_F(LineReaderTest, ZeroBytesDoNotCutTheText) {
  const std::string withZero("ab\0cd\nef", 8);
  EXPECT_EQ(Lines(withZero), (LineList{std::string("ab\0cd", 5), "ef"}));
}

TEST_F(LineReaderTest, LongLinesAndChunkBoundaries) {
  const std::string longLine(10000, 'x');
  EXPECT_EQ(Lines(longLine + "\n" + "short"), (LineList{longLine, "short"}));
  // A "\r\n" split between two chunks.
  const std::string first(TextFileLineReader::kChunkSize - 1, 'a');
  EXPECT_EQ(Lines(first + "\r\nb"), (LineList{first, "b"}));
  // Many short lines spread over several chunks.
  std::string many;
  LineList expected;
  for (int i = 0; i < 3000; ++i) {
    expected.push_back(std::to_string(i));
    many += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  }
  EXPECT_EQ(Lines(many), expected);
  // A file of exactly one chunk.
  const std::string exact(TextFileLineReader::kChunkSize - 1, 'e');
  EXPECT_EQ(Lines(exact + "\n"), (LineList{exact}));
}

TEST_F(LineReaderTest, AMissingFileGivesNoLines) {
  TextFileLineReader reader(Name("missing"));
  EXPECT_FALSE(reader.IsOpen());
  oStringA line;
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_TRUE(line.IsEmpty());
}

TEST_F(LineReaderTest, TheFileIsReleasedAtItsEnd) {
  ASSERT_TRUE(WritePlatformFile(Platform("short"), "a\nb\n"));
  TextFileLineReader reader(Name("short"));
  EXPECT_TRUE(reader.IsOpen());
  oStringA line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_STREQ(line.Text(), "a");
  EXPECT_FALSE(reader.IsOpen());  // the only chunk was short: the file is done
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_STREQ(line.Text(), "b");
  EXPECT_FALSE(reader.ReadLine(line));
}

}  // namespace
