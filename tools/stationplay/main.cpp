// stationplay: plays a script of station screen messages on the headless
// client docked at the stand-in station, against the stand-in web API and
// its commander store in process, and prints what the screens did.
//
//   stationplay [--items DIR] [--combat BASE] [--base BASE] [--seed FILE] [--market FILE] [--missions DIR]
//               [--fixtures DIR] <script>
//
// Exit 0 when every script line ran, 1 with the reason otherwise (the lines
// printed so far are printed either way), 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/stationplay/station_play.h"

int main(int argc, char** argv) {
  StationPlayOptions options;
  options.itemsRoot = STANDIN_ITEMS_DATA;
  options.combat = STANDIN_COMBAT_OVERLAY;
  options.base = STANDIN_BASE_OVERLAY;
  options.pilotSeed = STANDIN_PILOT_SEED;
  options.market = STANDIN_MARKET;
  options.missions = STANDIN_MISSIONS;
  options.fixtures = STANDIN_BOARD_FIXTURES;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string* value = arg == "--items"      ? &options.itemsRoot
                         : arg == "--combat"   ? &options.combat
                         : arg == "--base"     ? &options.base
                         : arg == "--seed"     ? &options.pilotSeed
                         : arg == "--market"   ? &options.market
                         : arg == "--missions" ? &options.missions
                         : arg == "--fixtures" ? &options.fixtures
                                               : nullptr;
    if (value != nullptr && i + 1 < argc) {
      *value = argv[++i];
    } else if (options.script.empty() && !arg.empty() && arg[0] != '-') {
      options.script = arg;
    } else {
      options.script.clear();
      break;
    }
  }
  if (options.script.empty()) {
    std::fprintf(
        stderr,
        "usage: stationplay [--items DIR] [--combat BASE] [--base BASE] [--seed FILE] [--market FILE] [--missions DIR] "
        "[--fixtures DIR] "
        "<script>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "stationplay: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  std::string out, error;
  const bool ok = StationPlay::Run(options, &out, &error);
  ResourceArena::Stop();
  std::fputs(out.c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "stationplay: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
