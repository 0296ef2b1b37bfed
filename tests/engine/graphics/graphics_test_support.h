// Shared helpers of the graphics settings tests: parsed documents and a
// fixture with the file system up over a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"

namespace graphics_test {

// A parsed document that lives as long as the object.
struct Parsed {
  explicit Parsed(const std::string& text) {
    oStringA error;
    ok = document.Parse(oStringA(text.c_str()), &error);
    if (!ok) ADD_FAILURE() << error.Text();
  }
  XmlElement* Root() const {
    XmlElement* root = nullptr;
    document.GetRoot(&root);
    return root;
  }
  XmlDocument document;
  bool ok = false;
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
  }
  void TearDown() override { oFileSystem::ShutDown(); }
  std::string Path(const std::string& relative) const { return temp_.PathOf(relative); }
  oStringA PathA(const std::string& relative) const { return oStringA(Path(relative).c_str()); }
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    ASSERT_TRUE(test_support::WriteWholeFile(Path(relative), text));
  }
  std::string Read(const std::string& relative) const { return test_support::ReadWholeFile(Path(relative), "<none>"); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }

  test_support::TempFolder temp_{"graphics_test_"};
};

}  // namespace graphics_test
