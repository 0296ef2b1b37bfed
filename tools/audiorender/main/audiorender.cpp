// audiorender <folder> <event> <out.wav> [options]
// audiorender --device <folder> <event> [options]
// Loads the sound banks of the start-up set under folder (its
// "Win32/Audio" overlays) as the game does, posts the event on a game
// object and renders it into a 16-bit WAV file, or plays it live on the
// sound device with --device. Options:
//   --seconds S          length of the render (2)
//   --rate R, --channels C   output format (48000, 2)
//   --path x,y,z[:x,y,z...]  the object's place, moving through the points
//                            over the render (the listener is at the origin)
//   --rtpc name=value    a game parameter on the object (repeatable)
//   --switch group=state a switch on the object (repeatable)
//   --state group=state  a global state (repeatable)
//   --external sound=file  the file an external-source sound plays
// Prints the banks loaded, the post and the figures of the render. Exit
// code 0 on success, 1 on failure, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/audiorender/audio_render.h"

int main(int argc, char** argv) {
  AudioRenderOptions options;
  std::string error;
  if (!AudioRender::ParseArguments(argc, argv, &options, &error)) {
    std::fprintf(stderr, "audiorender: %s\nusage: audiorender <folder> <event> <out.wav> [options]\n", error.c_str());
    return 2;
  }
  FrameworkEarlySetUp();
  std::string report;
  const bool ok = AudioRender::Run(options, &report, &error);
  std::fputs(report.c_str(), stdout);
  if (!ok) std::fprintf(stderr, "audiorender: %s\n", error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
