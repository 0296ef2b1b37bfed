// combatsim [--combat <overlay base>] [--items <root>] <mode> <arguments>:
// runs one mode of the combat simulator (see tools/combatsim/combat_modes.h)
// in a headless world over the stand-in combat and item sets (the build's
// own by default) and prints its report. Exit code 0 when the mode ran.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/combatsim/bubble_view.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: combatsim [--combat <overlay base>] [--items <root>] <mode> <arguments>\nmodes:\n");
  for (const CombatMode& mode : CombatModes()) std::fprintf(stderr, "  %s %s\n", mode.name, mode.usage);
  return 2;
}

int Run(int argc, char** argv) {
  std::string combat = STANDIN_COMBAT_OVERLAY, items = STANDIN_ITEMS_DATA;
  int at = 1;
  for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
    if (std::strcmp(argv[at], "--combat") == 0) {
      combat = argv[at + 1];
    } else if (std::strcmp(argv[at], "--items") == 0) {
      items = argv[at + 1];
    } else {
      return Usage();
    }
  }
  if (at >= argc) return Usage();
  const CombatMode* mode = FindCombatMode(argv[at]);
  if (mode == nullptr) return Usage();
  std::string report, error;
  int result = 1;
  {
    // The shields mode draws the ships' bubbles on the recording device;
    // the view outlives the world.
    BubbleView bubbles;
    const bool drawing = std::strcmp(argv[at], "shields") == 0;
    if (drawing && !bubbles.Open(STANDIN_MODELS_DATA "/StandInModels.ovl", STANDIN_EFFECTS_ARCHIVE, &error)) {
      std::fprintf(stderr, "combatsim: %s\n", error.c_str());
      return 1;
    }
    CombatWorld world;
    // The bubbles are drawn from the models: then they are the shared data.
    if (!(drawing ? world.Start(combat, items, &error, std::string("StandInModels,") + CombatWorld::kSharedRigs)
                  : world.Start(combat, items, &error))) {
      std::fprintf(stderr, "combatsim: %s\n", error.c_str());
      return 1;
    }
    if (drawing) {
      bubbles.ProvideTo(world);
      world.ProvideBubbleView(&bubbles);
    }
    result = mode->run(world, std::vector<std::string>(argv + at + 1, argv + argc), &report);
  }
  std::fputs(report.c_str(), stdout);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // The heaps stay up to the process's end: threads' spare states go with
  // their threads.
  FrameworkEarlySetUp();
  return Run(argc, argv);
}
