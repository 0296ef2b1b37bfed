// videoframes <video.webm> <folder> [--frames N] [--target WxH]
// Plays the video on the recording device as the game does and writes each
// new picture as frame_NNN.png (the RGBA texture) and quad_NNN.png (a
// letterboxed quad in a WxH target, 640x360 by default), and the sound as
// sound.wav. Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/videoframes/video_frames.h"

int main(int argc, char** argv) {
  VideoFramesOptions options;
  std::string error;
  if (!VideoFrames::ParseArguments(argc, argv, &options, &error)) {
    std::fprintf(stderr, "videoframes: %s\nusage: videoframes <video.webm> <folder> [--frames N] [--target WxH]\n",
                 error.c_str());
    return 2;
  }
  FrameworkEarlySetUp();
  VideoFramesResult result;
  std::string report;
  const bool ok = VideoFrames::Run(options, &result, &report, &error);
  std::fputs(report.c_str(), stdout);
  if (!ok) std::fprintf(stderr, "videoframes: %s\n", error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
