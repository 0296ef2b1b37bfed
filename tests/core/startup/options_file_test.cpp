#include <gtest/gtest.h>

#include <string>

#include "src/core/startup/options_file.h"
#include "tests/core/startup/save_test_folder.h"

namespace {

using save_test::SaveFolderTest;

TEST_F(SaveFolderTest, OptionsFileWritesAndReadsItsValue) {
  const OptionsFile options(oStringA((folder_ + "/Saved").c_str()));
  oArray<uint8_t> data;
  EXPECT_FALSE(options.Read(data));  // nothing written yet

  const std::string blob = "<Options><Volume>0.5</Volume></Options>";
  ASSERT_TRUE(options.Write(blob.data(), static_cast<uint32_t>(blob.size())));
  EXPECT_EQ(Get("Saved/Options/fsave_options011"), blob);
  ASSERT_TRUE(options.Read(data));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data()), data.Count()), blob);

  ASSERT_TRUE(options.Write("x", 1));
  ASSERT_TRUE(options.Read(data));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data()), data.Count()), "x");
}

TEST_F(SaveFolderTest, AnOversizedOptionsBlobIsRefusedWithItsName) {
  const OptionsFile options(oStringA((folder_ + "/Saved").c_str()));
  ASSERT_TRUE(options.Write("x", 1));
  // Sparse: the size is there without writing the bytes.
  std::filesystem::resize_file(PathOf("Saved/Options/fsave_options011"), OptionsFile::kMaxBytes + 1);
  oArray<uint8_t> data;
  oStringA error;
  EXPECT_FALSE(options.Read(data, &error));
  EXPECT_NE(std::string(error.Text()).find("fsave_options011: 16777217 bytes, larger than the 16777216"),
            std::string::npos)
      << error.Text();
  std::filesystem::resize_file(PathOf("Saved/Options/fsave_options011"), OptionsFile::kMaxBytes);
  EXPECT_TRUE(options.Read(data, &error));  // exactly the limit is still read
  EXPECT_EQ(data.Count(), OptionsFile::kMaxBytes);
}

}  // namespace
