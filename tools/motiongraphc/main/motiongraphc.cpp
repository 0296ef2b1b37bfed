// motiongraphc <output base> [--module <name> <file>] <graph.xml>...:
// compiles motion graph sources into one packed file, <output base>.ovl,
// with the named script modules (source text or precompiled chunks) the
// graphs require.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/motiongraphc/motion_graph_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: motiongraphc <output base> [--module <name> <file>] <graph.xml>...\n");
    return 2;
  }
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  std::vector<motiongraphc::Item> items;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--module") {
      if (i + 2 >= argc) {
        std::fprintf(stderr, "motiongraphc: --module needs a name and a file\n");
        return 2;
      }
      std::ifstream module(argv[i + 2], std::ios::binary);
      if (!module) {
        std::fprintf(stderr, "motiongraphc: cannot read %s\n", argv[i + 2]);
        return 1;
      }
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(module)), std::istreambuf_iterator<char>());
      items.push_back(motiongraphc::ScriptModuleItem(argv[i + 1], bytes));
      i += 2;
      continue;
    }
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "motiongraphc: cannot read %s\n", argv[i]);
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!motiongraphc::CompileMotionGraphXml(text.str(), &items, &error)) {
      std::fprintf(stderr, "motiongraphc: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
  }
  PackWriterOutput out;
  std::string error;
  if (!motiongraphc::WriteMotionGraphPack(items, &out, &error) || !out.WriteFiles(argv[1])) {
    std::fprintf(stderr, "motiongraphc: %s: %s\n", argv[1], error.empty() ? "cannot write" : error.c_str());
    return 1;
  }
  return 0;
}
