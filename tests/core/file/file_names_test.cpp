#include <gtest/gtest.h>

#include "src/core/file/buffered_file.h"
#include "src/core/file/line_reader.h"
#include "src/core/text/string.h"
#include "tests/core/file/file_test_support.h"

namespace file_names_test {
class FileNamesTest : public file_test::TempFolderTest {};
}  // namespace file_names_test
using file_names_test::FileNamesTest;

TEST_F(FileNamesTest, WriteDirectKeepsTheOrderOfBufferedBytes) {
  {
    oFile file(Name("w.txt"), kFileWrite | kFileTruncate, nullptr, 4096);
    ASSERT_TRUE(file.IsGood());
    EXPECT_EQ(file.WriteBuffered("ab", 2), 2);
    EXPECT_EQ(file.WriteDirect("cd", 2), 2);
    EXPECT_EQ(file.WriteBuffered("e\n", 2), 2);
    EXPECT_TRUE(file.FlushWriteBuffer());
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(file_test::ReadPlatformFile(Platform("w.txt")), "abcde\n");
  oFile* read = oFile::oFileCString(Name("w.txt").Text(), kFileRead, 0, 0, nullptr);
  ASSERT_TRUE(read->IsGood());
  EXPECT_EQ(read->GetSize(), 6u);
  delete read;
  TextLineReader lines(Name("w.txt"));
  oStringA line;
  ASSERT_TRUE(lines.ReadLine(line));
  EXPECT_STREQ(line.Text(), "abcde");
}

TEST_F(FileNamesTest, NativePathOfAServedNameAndJoinWithColon) {
  oStringA native;
  ASSERT_TRUE(oFileSystem::GetNativePath(Name("x.bin"), native));
  EXPECT_EQ(std::string(native.Text()), Platform("x.bin"));
  EXPECT_FALSE(oFileSystem::GetNativePath(oStringA("Nowhere:\\x"), native));
  EXPECT_STREQ(oStringA::JoinWithColon(oStringA("name"), oStringA("tag")).Text(), "name:tag");
}
