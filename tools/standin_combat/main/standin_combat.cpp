// standin_combat <output base> <sources...>: writes the stand-in combat set
// "StandInCombat" (ship and module prototypes, racks, loadouts, hit layouts
// and default module prototypes) from its sources into
// "<output base>.ovl". Exit code 0 on success.
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/standin_combat/standin_combat.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: standin_combat <output base> <sources...>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  bool ok;
  {
    std::string error;
    ok = standin_combat::WriteCombatOverlay(std::vector<std::string>(argv + 2, argv + argc), argv[1], &error);
    if (!ok) std::fprintf(stderr, "standin_combat: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
