// clientshots <script> <folder> [--frames N,N,... | --at-line TEXT ...] [--until STATE] [--max-frames N]
//             [--base OVERLAY]
//   Runs the client in this process on a 1280 x 720 stand-in monitor over
//   the built stand-in data, its input played from <script>, and each time
//   the open screens change and have been shown for two frames writes the
//   back buffer as <folder>/NN-<state>-<movie>.png and the newest movie's
//   value tree as <folder>/NN-<movie>.txt (--frames: at those frames
//   instead; --at-line, once or more: after each frame whose log brought
//   a line holding TEXT, the texts awaited in the order given). The run
//   ends when the client quits, once the main flow's state STATE has been
//   shown (--until), with the last --at-line text's picture, or after N
//   frames (--max-frames, 3600 by default); one that ends before every
//   --at-line text appeared fails. --base mounts that base overlay of the
//   built data instead of "StandInBase" ("StandInDevTools": the developer
//   tools' menu). Exit code 0 for a run that ended so, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/clientshots/client_shots.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: clientshots <script> <folder> [--frames N,N,... | --at-line TEXT ...] [--until STATE]"
               " [--max-frames N] [--base OVERLAY]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The core run-time and the default heap first, as in the client.
  FrameworkEarlySetUp();
  ClientShotsOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--frames" && hasValue) {
      if (!ClientShots::ParseFrameList(argv[++i], &options.frames)) return Usage();
    } else if (arg == "--at-line" && hasValue) {
      options.lines.push_back(argv[++i]);
      if (options.lines.back().empty()) return Usage();
    } else if (arg == "--base" && hasValue) {
      options.baseOverlay = argv[++i];
    } else if (arg == "--until" && hasValue) {
      options.until = argv[++i];
    } else if (arg == "--max-frames" && hasValue) {
      std::vector<uint32_t> count;
      if (!ClientShots::ParseFrameList(argv[++i], &count) || count.size() != 1) return Usage();
      options.maxFrames = count[0];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || (!options.frames.empty() && !options.lines.empty())) return Usage();
  options.script = positional[0];
  options.folder = positional[1];
  ClientShots::UseStandInData(&options);
  std::string report, error;
  if (!ClientShots::Run(options, &report, &error)) {
    std::fprintf(stderr, "clientshots: %s\n", error.c_str());
    return 1;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}
