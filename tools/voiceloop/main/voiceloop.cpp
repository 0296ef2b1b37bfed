// voiceloop <in.wav> <out.wav> [--banks folder]
// voiceloop --device <seconds> <out.wav> [--banks folder]
// sends a WAV file (or the default input device's capture) through voice
// chat's capture, gate, Opus, output stream and mixer into a WAV file (see
// voice_loop.h) and prints one line of what it did. The banks default to
// the stand-in banks of the source tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/app/static_registration.h"
#include "src/core/memory/early_setup.h"
#include "tools/voiceloop/voice_loop.h"

int main(int argc, char** argv) {
  VoiceLoopOptions options;
  options.bankFolder = VOICELOOP_BANKS;
  std::string positional[2];
  int count = 0;
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--banks") == 0 && i + 1 < argc) {
      options.bankFolder = argv[++i];
    } else if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      char* end = nullptr;
      options.device = true;
      options.seconds = std::strtof(argv[++i], &end);
      bad = bad || end == argv[i] || *end != '\0';
    } else if (count < 2) {
      positional[count++] = argv[i];
    } else {
      bad = true;
    }
  }
  const int wanted = options.device ? 1 : 2;
  if (bad || count != wanted) {
    std::fprintf(stderr,
                 "usage: voiceloop <in.wav> <out.wav> [--banks folder]\n"
                 "       voiceloop --device <seconds> <out.wav> [--banks folder]\n");
    return 2;
  }
  if (options.device) {
    options.output = positional[0];
  } else {
    options.input = positional[0];
    options.output = positional[1];
  }
  FrameworkEarlySetUp();
  VoiceLoopReport report;
  std::string error;
  const bool ok = RunVoiceLoop(options, &report, &error);
  // The audio code's hub lists come from an engine heap: given back before
  // the memory system ends.
  ReleaseGlobalHubLists();
  if (ok) {
    std::printf("voiceloop: %s to %s\n", DescribeVoiceLoop(report).c_str(), options.output.c_str());
  } else {
    std::fprintf(stderr, "voiceloop: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
