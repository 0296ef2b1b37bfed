// modelparts [--png <picture>] [--steps <m>,<m>,...] [<model pack> [<effects archive> [<model-parts root>]]]:
// the model parts on the stand-in set (see tools/modelparts/model_parts_run.h).
// Without paths it takes the build's "StandInModels.ovl", effects archive
// and model-parts root. Exit code 0 on success, 1 when the run failed, 2
// for bad usage.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/modelparts/model_parts_run.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: modelparts [--png <picture>] [--steps <m>,<m>,...] [<model pack> [<effects archive> "
               "[<model-parts root>]]]\n");
  return 2;
}

int Run(int argc, char** argv) {
  ModelPartsOptions options;
  options.models = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  options.partsRoot = STANDIN_MODELPARTS_DATA;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) {
      options.png = argv[++i];
    } else if (a == "--steps" && i + 1 < argc) {
      options.steps.clear();
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (end == item.c_str() || *end != '\0' || !(v > 0.0 && v < 1e7)) return Usage();
        options.steps.push_back(static_cast<float>(v));
      }
      if (options.steps.empty() || options.steps.size() > 64) return Usage();
    } else if (!a.empty() && a[0] != '-' && positional < 3) {
      (positional == 0 ? options.models : positional == 1 ? options.effects : options.partsRoot) = a;
      ++positional;
    } else {
      return Usage();
    }
  }
  std::string report, error;
  if (!ModelParts::Run(options, &report, &error)) {
    std::fprintf(stderr, "modelparts: %s\n", error.c_str());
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
