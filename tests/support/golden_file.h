// The comparison of a test's text with its golden file: the first line that
// differs is reported; with GALAXY_UPDATE_GOLDEN=1 the file is rewritten
// instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace golden_file {

// `folder`/`name` holds the golden text.
inline void ExpectGolden(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + "/" + name;
  const char* update = std::getenv("GALAXY_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  std::istringstream a(golden.str()), b(text);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) break;
    if (!moreA || !moreB || lineA != lineB) {
      ADD_FAILURE() << name << " differs at line " << line << "\n golden: " << (moreA ? lineA : "<end>")
                    << "\n    now: " << (moreB ? lineB : "<end>");
      return;
    }
  }
}

}  // namespace golden_file
