// missiondump: the stand-in mission templates as the stand-in island server
// sends them.
//
//   missiondump dump <template.xml>
//
// prints the template, its offer, and every element parameter set encoded
// in its type's order and read back (see mission_templates.h); exits 1 when
// the template does not read or a set does not read back as encoded.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/missiondump/mission_templates.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  if (argc != 3 || std::string(argv[1]) != "dump") {
    std::fprintf(stderr, "usage: missiondump dump <template.xml>\n");
    return 2;
  }
  missiondump::MissionTemplate mission;
  std::string error;
  if (!missiondump::ReadTemplateFile(argv[2], mission, &error)) {
    std::fprintf(stderr, "missiondump: %s\n", error.c_str());
    return 1;
  }
  std::string out;
  const bool whole = missiondump::DumpTemplate(mission, out);
  std::fputs(out.c_str(), stdout);
  return whole ? 0 : 1;
}
