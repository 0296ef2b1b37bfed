// uiplay <overlay> <movie> [frames] [--strings <localised overlay>]
// [--textures <texture overlay>] [--png <file>]: plays a UI movie of an
// overlay on the recording device and prints its value tree, shown texts,
// script calls and one frame's device records; the movie's named images
// take the texture overlay's textures of their names; with --png the last
// frame's picture is written to the file.
// uiplay --manager <overlay> <movie> [frames] [--strings <localised
// overlay>]: runs the movie loop (movie manager, job workers, references
// and proxies, a UI render node on the recording device) and prints what
// each frame did.
// Exit code 0 on success.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/uiplay/ui_play.h"

namespace {

int RunManager(int argc, char** argv) {
  UIManagerPlayOptions options;
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strings") == 0 && i + 1 < argc) {
      options.strings = argv[++i];
    } else if (positional == 0) {
      options.overlay = argv[i];
      ++positional;
    } else if (positional == 1) {
      options.movie = argv[i];
      ++positional;
    } else if (positional == 2) {
      options.frames = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
      ++positional;
    } else {
      positional = 99;
    }
  }
  if (positional < 2 || positional > 3 || options.frames == 0 || options.frames > 100000) {
    std::fprintf(stderr, "usage: uiplay --manager <overlay> <movie> [frames] [--strings <localised overlay>]\n");
    return 2;
  }
  std::string report, error;
  if (!UIPlay::RunManager(options, &report, &error)) {
    std::fprintf(stderr, "uiplay: %s\n", error.c_str());
    return 1;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--manager") == 0) return RunManager(argc, argv);
  UIPlayOptions options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strings") == 0 && i + 1 < argc) {
      options.strings = argv[++i];
    } else if (std::strcmp(argv[i], "--textures") == 0 && i + 1 < argc) {
      options.textures = argv[++i];
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      options.png = argv[++i];
    } else if (positional == 0) {
      options.overlay = argv[i];
      ++positional;
    } else if (positional == 1) {
      options.movie = argv[i];
      ++positional;
    } else if (positional == 2) {
      options.frames = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
      ++positional;
    } else {
      positional = 99;
    }
  }
  if (positional < 2 || positional > 3 || options.frames == 0 || options.frames > 100000) {
    std::fprintf(stderr,
                 "usage: uiplay <overlay> <movie> [frames] [--strings <localised overlay>] [--textures <texture "
                 "overlay>] [--png <file>]\n");
    return 2;
  }
  std::string report, error;
  if (!UIPlay::Run(options, &report, &error)) {
    std::fprintf(stderr, "uiplay: %s\n", error.c_str());
    return 1;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
