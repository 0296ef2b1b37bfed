// audioscene <scene.xml> <out.wav> <out.csv> [--banks folder] [--data folder]:
// runs a sound scene through the game's audio code (see audio_scene.h) and
// prints one line of what it wrote. The folders default to the stand-in
// banks and audio data of the source tree (and the stand-in galaxy and
// generator data of the build for the "stellar" scene).
#include <cstdio>
#include <cstring>
#include <string>

#include "src/core/app/static_registration.h"
#include "src/core/memory/early_setup.h"
#include "tools/audioscene/audio_scene.h"

int main(int argc, char** argv) {
  AudioSceneOptions options;
  options.bankFolder = AUDIOSCENE_BANKS;
  options.dataFolder = AUDIOSCENE_DATA;
  options.galaxySource = STANDIN_GALAXY_SOURCE;
  options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if ((std::strcmp(argv[i], "--banks") == 0 || std::strcmp(argv[i], "--data") == 0) && i + 1 < argc) {
      (argv[i][2] == 'b' ? options.bankFolder : options.dataFolder) = argv[i + 1];
      ++i;
    } else if (positional < 3) {
      std::string* slots[] = {&options.scenePath, &options.wavPath, &options.csvPath};
      *slots[positional++] = argv[i];
    } else {
      positional = 4;
    }
  }
  if (positional != 3) {
    std::fprintf(stderr, "usage: audioscene <scene.xml> <out.wav> <out.csv> [--banks folder] [--data folder]\n");
    return 2;
  }
  FrameworkEarlySetUp();
  std::string report, error;
  const bool ok = AudioSceneRun::Run(options, &report, &error);
  // The audio code's hub lists come from an engine heap: given back before
  // the memory system ends.
  ReleaseGlobalHubLists();
  if (ok) {
    std::printf("%s\n", report.c_str());
  } else {
    std::fprintf(stderr, "audioscene: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
