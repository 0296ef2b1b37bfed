// A fresh save directory under /tmp for each test, with the file system
// started, and small platform-side helpers to set up and inspect it.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/text/string.h"

namespace save_test {

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pathTemplate[] = "/tmp/save_files_test_XXXXXX";
    ASSERT_NE(mkdtemp(pathTemplate), nullptr);
    folder_ = pathTemplate;
    ASSERT_TRUE(oFileSystem::StartUp(true));
  }
  void TearDown() override {
    oFileSystem::ShutDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The save directory as the engine names it, and as the platform does.
  oStringA Directory() const { return oStringA(folder_.c_str()); }
  std::string PathOf(const std::string& relative) const { return folder_ + "/" + relative; }
  void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(PathOf(relative)); }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::ofstream(PathOf(relative), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(PathOf(relative), std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(PathOf(relative)); }

  std::string folder_;
};

}  // namespace save_test
