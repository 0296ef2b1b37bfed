// A fresh save directory under /tmp for each test, with the file system
// started, and small platform-side helpers to set up and inspect it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/text/string.h"
#include "tests/support/temp_folder.h"

namespace save_test {

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
  }
  void TearDown() override { oFileSystem::ShutDown(); }

  // The save directory as the engine names it, and as the platform does.
  oStringA Directory() const { return oStringA(folder_.c_str()); }
  std::string PathOf(const std::string& relative) const { return temp_.PathOf(relative); }
  void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(PathOf(relative)); }
  void Put(const std::string& relative, const std::string& bytes) const {
    test_support::WriteWholeFile(PathOf(relative), bytes);
  }
  std::string Get(const std::string& relative) const {
    return test_support::ReadWholeFile(PathOf(relative), "<missing>");
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(PathOf(relative)); }

  test_support::TempFolder temp_{"save_files_test_"};
  const std::string folder_ = temp_.Path();
};

}  // namespace save_test
