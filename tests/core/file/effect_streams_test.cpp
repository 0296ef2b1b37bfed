// The streams the effect loader reads through: a pointer stream over bytes
// in memory (bounded or not) and a stream over an open file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_stream.h"
#include "src/core/file/pointer_read_stream.h"
#include "tests/core/file/file_test_support.h"

namespace {

using FileStreamTest = file_test::TempFolderTest;

TEST(PointerReadStream, ReadsAndWritesMoveTheAddressAndStopAtABound) {
  uint8_t bytes[12] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  oPointerReadStream unbounded(bytes);
  EXPECT_EQ(unbounded.ReadU32(), 1u);
  EXPECT_EQ(unbounded.ReadU32(), 2u);
  EXPECT_FALSE(unbounded.AtEnd());
  const uint32_t value = 0xA1B2C3D4;
  EXPECT_EQ(unbounded.Write(&value, 4), 4u);
  EXPECT_EQ(std::memcmp(bytes + 8, &value, 4), 0);
  EXPECT_EQ(unbounded.Tell(), 12u);

  oPointerReadStream bounded(bytes, 6);
  uint8_t out[8] = {};
  EXPECT_EQ(bounded.Read(out, 4), 4u);
  EXPECT_FALSE(bounded.AtEnd());
  EXPECT_EQ(bounded.Read(out, 4), 2u);
  EXPECT_TRUE(bounded.AtEnd());
  EXPECT_EQ(bounded.Read(out, 4), 0u);
  EXPECT_EQ(bounded.Write(out, 4), 0u);
  // A read past the bound reads the missing bytes as 0.
  oPointerReadStream shortValue(bytes, 2);
  EXPECT_EQ(shortValue.ReadU32(), 1u);
}

TEST_F(FileStreamTest, ReadsWritesSeeksAndEndFollowTheFile) {
  oFile file(Name("stream"), kFileRead | kFileWrite, nullptr, 4096);
  ASSERT_TRUE(file.IsOpen());
  oFileStream stream(&file);
  EXPECT_TRUE(stream.AtEnd());
  stream.WriteU32(7);
  stream.WriteU64(0x1122334455667788ull);
  stream.Flush();  // the size is the file's: written-behind bytes count once out
  EXPECT_EQ(stream.Size(), 12u);
  EXPECT_EQ(stream.Tell(), 12u);
  EXPECT_TRUE(stream.AtEnd());
  ASSERT_TRUE(stream.Seek(0, 0));
  EXPECT_FALSE(stream.AtEnd());
  EXPECT_EQ(stream.ReadU32(), 7u);
  EXPECT_EQ(stream.ReadU64(), 0x1122334455667788ull);
  EXPECT_TRUE(stream.AtEnd());
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  ASSERT_TRUE(stream.Seek(-4, 2));
  EXPECT_EQ(stream.ReadU32(), 0x11223344u);
  ASSERT_TRUE(stream.Seek(-8, 1));
  EXPECT_EQ(stream.ReadU32(), 0x55667788u);
  EXPECT_TRUE(file.Close());
}

TEST_F(FileStreamTest, AFileOpenedForReadingOnlyTakesNoWrites) {
  {
    oFile writer(Name("ro"), kFileWrite, nullptr, 4096);
    ASSERT_TRUE(writer.IsOpen());
    writer.Write("abcd", 4);
    ASSERT_TRUE(writer.Close());
  }
  oFile file(Name("ro"), kFileRead, nullptr, 4096);
  ASSERT_TRUE(file.IsOpen());
  oFileStream stream(&file);
  EXPECT_EQ(stream.Write("x", 1), 0u);
  char text[5] = {};
  EXPECT_EQ(stream.Read(text, 8), 4u);
  EXPECT_STREQ(text, "abcd");
}

}  // namespace
