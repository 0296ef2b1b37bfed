// rigplay <rig> <machine> [--seconds S] [--sample S] [--rigs PACK]
//         [--machines PACK] [--models PACK|none] [--png PICTURE]: plays
// the machine on the rig and prints the report (tools/rigplay/rig_play.h),
// drawing the parts' motion into PICTURE when it is given. The packs default to the build's
// stand-in rig, machine and model packs.
// rigplay fuel: the fuel manager's worked example and two consumers.
// rigplay deeds: a deed queue filled and pumped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/rigplay/rig_play.h"

int main(int argc, char** argv) {
  rigplay::Options options;
  options.rigsPack = RIGPLAY_RIGS_PACK;
  options.machinesPack = RIGPLAY_MACHINES_PACK;
  options.modelsPack = RIGPLAY_MODELS_PACK;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seconds" && hasValue) {
      options.seconds = std::strtof(argv[++i], nullptr);
    } else if (arg == "--sample" && hasValue) {
      options.sampleSeconds = std::strtof(argv[++i], nullptr);
    } else if (arg == "--rigs" && hasValue) {
      options.rigsPack = argv[++i];
    } else if (arg == "--machines" && hasValue) {
      options.machinesPack = argv[++i];
    } else if (arg == "--models" && hasValue) {
      options.modelsPack = argv[++i];
      if (options.modelsPack == "none") options.modelsPack.clear();
    } else if (arg == "--png" && hasValue) {
      options.png = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && positional == 0) {
      options.rig = arg;
      ++positional;
    } else if (!arg.empty() && arg[0] != '-' && positional == 1) {
      options.machine = arg;
      ++positional;
    } else {
      std::fprintf(stderr,
                   "usage: rigplay <rig> <machine> [--seconds S] [--sample S] [--rigs PACK] [--machines PACK]\n"
                   "                        [--models PACK|none] [--png PICTURE]\n"
                   "       rigplay fuel | rigplay deeds\n");
      return 2;
    }
  }
  FrameworkEarlySetUp();
  std::string report, error;
  const bool fuel = positional == 1 && options.rig == "fuel";
  const bool deeds = positional == 1 && options.rig == "deeds";
  const bool ok = fuel    ? rigplay::RunFuel(&report, &error)
                  : deeds ? rigplay::RunDeeds(&report, &error)
                          : rigplay::Run(options, &report, &error);
  std::fputs(report.c_str(), stdout);
  if (!ok) std::fprintf(stderr, "rigplay: %s\n", error.c_str());
  return ok ? 0 : 1;
}
