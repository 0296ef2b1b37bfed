// A fresh folder under /tmp that lives as long as its owner, and small
// whole-file readers and writers that go straight to the platform's streams.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_support {

// Makes "/tmp/<prefix>XXXXXX" with mkdtemp on construction and removes it
// with everything in it on destruction. Path() is empty when the folder could
// not be made; a fixture checks Made() in its SetUp.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() { Remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  // The folder's path, without a separator at the end.
  const std::string& Path() const { return path_; }
  // The path of a name relative to the folder ("a/b").
  std::string PathOf(const std::string& relative) const { return path_ + "/" + relative; }

  // Removes the folder and everything in it now; errors are ignored.
  void Remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

 private:
  std::string path_;
};

// The file's bytes; whenMissing when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path, const std::string& whenMissing = std::string()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return whenMissing;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the file's bytes; false when it cannot be opened or written.
inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << bytes;
  out.close();
  return !out.fail();
}

}  // namespace test_support
