// paneltexts [--system <name>] [--distance <metres>]: what the panels will
// say about each body of a system generated from the stand-in galaxy (see
// panel_texts.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/paneltexts/panel_texts.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--system <name>] [--distance <metres>]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  PanelTextsOptions options;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  options.strings = STANDIN_UI_STRINGS;
  // Options come as name and value pairs, so the index moves by two. A name left at the end
  // without its value ends in the usage text instead of reading past the arguments.
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage(argv[0]);
    if (std::strcmp(argv[i], "--system") == 0) {
      options.system = argv[i + 1];
    } else if (std::strcmp(argv[i], "--distance") == 0) {
      char* end = nullptr;
      options.viewerDistance = std::strtod(argv[i + 1], &end);
      // strtod stops at the first character it cannot use: "12m" leaves end on the "m" and is
      // refused, and so is a text with no number. The comparison is negated so that a NaN, for
      // which every comparison is false, is refused as well.
      if (end == argv[i + 1] || *end != 0 || !(options.viewerDistance >= 0.0)) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  const ResourceArena::StartResult started = ResourceArena::Start(512);
  if (started != ResourceArena::StartResult::kStarted) {
    std::fprintf(stderr, "paneltexts: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
    return 1;
  }
  std::string report;
  std::string error;
  const bool ok = RunPanelTexts(options, &report, &error);
  // The engine objects of the run are locals of RunPanelTexts and are destroyed by the time it
  // returns, so the arena stops after them on success and on failure alike.
  ResourceArena::Stop();
  if (!ok) {
    std::fprintf(stderr, "paneltexts: %s\n", error.c_str());
    return 1;
  }
  std::fwrite(report.data(), 1, report.size(), stdout);
  return 0;
}
