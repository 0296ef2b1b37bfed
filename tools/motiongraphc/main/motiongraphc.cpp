// motiongraphc <output base> <graph.xml>...: compiles motion graph sources
// into one packed file, <output base>.ovl.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/motiongraphc/motion_graph_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: motiongraphc <output base> <graph.xml>...\n");
    return 2;
  }
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  std::vector<motiongraphc::Item> items;
  for (int i = 2; i < argc; ++i) {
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
