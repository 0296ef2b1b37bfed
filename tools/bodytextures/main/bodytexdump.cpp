// bodytexdump: generates a noise graph's textures, or the body-class
// textures of a generated system's stars and planets, on the recording
// device and writes them as PNG pictures.
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/bodytextures/noise_dump.h"
#include "tools/bodytextures/system_textures.h"

// Picks the mode from the raw arguments before parsing, since each mode has its own parser and
// options. Bad arguments print the error and usage to stderr and return 2; an arena that cannot
// start returns 1; otherwise the run's own result is the exit status. Log lines reach stdout only
// after the run has returned.
int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  std::vector<std::string> log;
  if (bodytexdump::IsSystemMode(argc, argv)) {
    bodytexdump::SystemOptions options;
    options.galaxySource = STANDIN_GALAXY_SOURCE;
    options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options.celestialSource = STANDIN_CELESTIAL_SOURCE;
    std::string error;
    if (!bodytexdump::ParseSystemArguments(argc, argv, &options, &error)) {
      std::fprintf(stderr, "%s\n%s\n", error.c_str(), bodytexdump::Usage());
      return 2;
    }
    // Started only once the arguments are accepted, so a usage error returns with nothing to stop.
    const ResourceArena::StartResult started = ResourceArena::Start(512);
    if (started != ResourceArena::StartResult::kStarted) {
      std::fprintf(stderr, "bodytexdump: the resource arena cannot start: %s\n", ResourceArena::ResultText(started));
      return 1;
    }
    const int result = bodytexdump::RunSystem(options, &log);
    for (const std::string& line : log) std::printf("%s\n", line.c_str());
    // Reached for a failed run as well, because RunSystem hands back a status instead of exiting.
    ResourceArena::Stop();
    return result;
  }
  bodytexdump::Options options;
  std::string error;
  if (!bodytexdump::ParseArguments(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s\n%s\n", error.c_str(), bodytexdump::Usage());
    return 2;
  }
  const int result = bodytexdump::Run(options, STANDIN_NOISE_DOCUMENTS, &log);
  for (const std::string& line : log) std::printf("%s\n", line.c_str());
  return result;
}
