// commanderdump <document.xml | --store FILE>: a commander document (the
// server's reply to the commander request) as text on standard output: the
// record, the decoded save blob and ship record, the save upload's fields
// and the ship state text; with --store, every commander of a stand-in
// commander store file (webapi_standin --store) as the stand-in web API
// would send it, with the ship state text last uploaded.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/commanderdump/commander_dump.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--store") {
    FrameworkEarlySetUp();
    std::string out, error;
    const bool ok = DumpCommanderStore(argv[2], &out, &error);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!ok) std::fprintf(stderr, "commanderdump: the store does not load:\n%s\n", error.c_str());
    FrameworkFinalShutDown();
    return ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: commanderdump <document.xml | --store FILE>\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "commanderdump: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  FrameworkEarlySetUp();
  std::string out, error;
  const bool ok = DumpCommanderDocument(text.str(), &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) std::fprintf(stderr, "commanderdump: the document does not load:\n%s", error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
