// uimovie <overlay base> <movie document>...: compiles each movie document
// and writes them as "GFx4" items, named by their file titles, into the
// overlay base + ".ovl", each movie's <Definition> beside it as its
// "UIMovieDefinition" item; a font document (<Font>) among them becomes a
// "Font" item of the same overlay, an icon document (<Icons>) its
// "UserInterfaceIconData" items. uimovie --textures <overlay base>: writes the
// stand-in UI textures' pack there. Exit code 0 on success.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/fontwriter/font_writer.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace {

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: uimovie <overlay base> <movie document>... | --textures <overlay base>\n");
    return 2;
  }
  if (std::string(argv[1]) == "--textures") {
    PackWriterOutput pack;
    std::string error;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ignored);
    if (argc != 3 || !UIMovieCompiler::WriteStandInTextures(&pack, &error) || !pack.WriteFiles(argv[2])) {
      std::fprintf(stderr, "uimovie: cannot write the textures to %s %s\n", argv[2], error.c_str());
      return 1;
    }
    return 0;
  }
  std::vector<StartupItem> items;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "uimovie: cannot read %s\n", argv[i]);
      return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    sui::MovieData data;
    std::string error;
    if (FontWriter::IsFontDocument(text.str())) {
      FontDesc font;
      if (!FontWriter::Compile(text.str(), &font, &error)) {
        std::fprintf(stderr, "uimovie: %s: %s\n", argv[i], error.c_str());
        return 1;
      }
      items.push_back(FontWriter::Item(font));
      continue;
    }
    if (UIMovieCompiler::IsIconDocument(text.str())) {
      if (!UIMovieCompiler::IconItems(text.str(), &items, &error)) {
        std::fprintf(stderr, "uimovie: %s: %s\n", argv[i], error.c_str());
        return 1;
      }
      continue;
    }
    if (!UIMovieCompiler::Compile(text.str(), &data, &error)) {
      std::fprintf(stderr, "uimovie: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    const std::string name = std::filesystem::path(argv[i]).stem().string();
    items.push_back(UIMovieCompiler::MovieItem(name, sui::WriteMovie(data)));
    UIMovieDefinition definition;
    bool present = false;
    if (!UIMovieCompiler::DefinitionOf(text.str(), name, &definition, &present, &error)) {
      std::fprintf(stderr, "uimovie: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    if (present) items.push_back(UIMovieCompiler::DefinitionItem(definition, &error));
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path(), ignored);
  std::string error;
  if (!StartupPack::WriteOverlay(argv[1], items, &error)) {
    std::fprintf(stderr, "uimovie: %s\n", error.c_str());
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
