// fontwriter <overlay base> <font document>...: compiles each font document
// and writes them as "Font" items, named by their fonts, into the overlay
// base + ".ovl". Exit code 0 on success.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/fontwriter/font_writer.h"

namespace {

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fontwriter <overlay base> <font document>...\n");
    return 2;
  }
  std::vector<StartupItem> items;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "fontwriter: cannot read %s\n", argv[i]);
      return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    FontDesc font;
    std::string error;
    if (!FontWriter::Compile(text.str(), &font, &error)) {
      std::fprintf(stderr, "fontwriter: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    items.push_back(FontWriter::Item(font));
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path(), ignored);
  std::string error;
  if (!StartupPack::WriteOverlay(argv[1], items, &error)) {
    std::fprintf(stderr, "fontwriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
