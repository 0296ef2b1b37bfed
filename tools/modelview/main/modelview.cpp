// modelview draw [--png <picture>] [--frames <n>] [<model pack> [<effects archive>]]:
// draws the stand-in hulls and a crate batch on the recording device and
// prints what the model renderers drew (see tools/modelview/model_view.h).
// modelview anim [--hierarchy] [--play <animation> [--fade <seconds>]]...
// [--frames <n>] [<model pack> [<effects archive>]]: plays the stand-in
// hull's animations and prints its bones, root motion and events.
// modelview graph <graph> --run <script> [<model pack> [<effects archive>
// [<graph pack>]]]: drives two stand-in hulls by the graph from the run
// script and prints each frame (states, transitions, variables, events,
// tickets, gear bones).
// Without paths it takes the build's "StandInModels.ovl", effects archive
// and "StandInMotionGraphs.ovl". Exit code 0 on success, 1 when the draw failed, 2 for bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/modelview/model_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: modelview draw [--png <picture>] [--frames <n>] [<model pack> [<effects archive>]]\n"
               "       modelview anim [--hierarchy] [--play <animation> [--fade <seconds>]]... [--frames <n>]\n"
               "                      [<model pack> [<effects archive>]]\n"
               "       modelview graph <graph> --run <script> [<model pack> [<effects archive> [<graph pack>]]]\n");
  return 2;
}

int RunAnim(int argc, char** argv) {
  AnimViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--hierarchy") {
      options.hierarchy = true;
    } else if (a == "--play" && i + 1 < argc) {
      options.plays.push_back({argv[++i], 0.0f});
    } else if ((a == "--fade" || a == "--frames") && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(v >= 0.0)) return Usage();
      if (a == "--fade") {
        if (options.plays.empty() || v > 60.0) return Usage();
        options.plays.back().fade = static_cast<float>(v);
      } else {
        if (v < 1.0 || v > 36000.0) return Usage();
        options.frames = static_cast<uint32_t>(v);
      }
    } else if (!a.empty() && a[0] != '-' && positional < 2) {
      (positional++ == 0 ? options.overlay : options.effects) = a;
    } else {
      return Usage();
    }
  }
  if (!options.hierarchy && options.plays.empty()) return Usage();
  std::string report, error;
  if (!ModelView::Anim(options, &report, &error)) {
    std::fprintf(stderr, "modelview: %s\n", error.c_str());
    return 1;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}

int RunGraph(int argc, char** argv) {
  GraphViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  options.graphs = STANDIN_MODELS_DATA "/StandInMotionGraphs.ovl";
  if (argc < 3 || argv[2][0] == '-') return Usage();
  options.graph = argv[2];
  int positional = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--run" && i + 1 < argc) {
      options.run = argv[++i];
    } else if (!a.empty() && a[0] != '-' && positional < 3) {
      std::string* paths[] = {&options.overlay, &options.effects, &options.graphs};
      *paths[positional++] = a;
    } else {
      return Usage();
    }
  }
  if (options.run.empty()) return Usage();
  std::string report, error;
  if (!ModelView::Graph(options, &report, &error)) {
    std::fprintf(stderr, "modelview: %s\n", error.c_str());
    return 1;
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "anim") return RunAnim(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "graph") return RunGraph(argc, argv);
  if (argc < 2 || std::string(argv[1]) != "draw") return Usage();
  ModelViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--png" || a == "--frames") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (a == "--png") {
        options.png = value;
      } else {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || n == 0 || n > 16) return Usage();
        options.frames = static_cast<uint32_t>(n);
      }
    } else if (!a.empty() && a[0] != '-' && positional < 2) {
      (positional++ == 0 ? options.overlay : options.effects) = a;
    } else {
      return Usage();
    }
  }
  std::string report, error;
  if (!ModelView::Draw(options, &report, &error)) {
    std::fprintf(stderr, "modelview: %s\n", error.c_str());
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
