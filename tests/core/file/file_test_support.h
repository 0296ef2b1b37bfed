// Test helpers of the file layer: a fresh temporary folder under /tmp for
// each test, the file system started with the platform's root mounted, and
// small readers and writers that go straight to the platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/native_file.h"
#include "src/core/text/string.h"
#include "tests/support/temp_folder.h"

namespace file_test {

inline bool WritePlatformFile(const std::string& path, const std::string& bytes) {
  const int fd = NativeFileOpen(path.c_str(), false, true, kNativeCreateAlways, false);
  if (fd < 0) return false;
  const bool ok = NativeFileWriteAt(fd, 0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  return NativeFileClose(fd) && ok;
}

// The file's bytes; "<missing>" when it cannot be opened.
inline std::string ReadPlatformFile(const std::string& path) {
  const int fd = NativeFileOpen(path.c_str(), true, false, kNativeOpenExisting, false);
  if (fd < 0) return "<missing>";
  std::string bytes;
  char chunk[4096];
  uint64_t position = 0;
  for (;;) {
    const int64_t got = NativeFileReadAt(fd, position, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
    position += static_cast<uint64_t>(got);
  }
  NativeFileClose(fd);
  return bytes;
}

// A fresh folder under /tmp, with the file system started (the platform's
// root mounted as "\"). folder_ is the platform path, name_ the file
// system's name for it.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    oStringA name;
    NormalisePath(name, oStringA(folder_.c_str()));
    name_ = name.Text();
  }
  void TearDown() override { oFileSystem::ShutDown(); }

  // The platform path of a name relative to the folder ("a/b").
  std::string Platform(const std::string& relative) const { return folder_ + "/" + relative; }
  // The file system's name of a name relative to the folder ("a\b").
  oStringA Name(const std::string& relative) const { return oStringA((name_ + "\\" + relative).c_str()); }

  test_support::TempFolder temp_{"engine_file_test_"};
  const std::string folder_ = temp_.Path();
  std::string name_;
};

}  // namespace file_test
