// VideoFrames: plays a WebM video on the recording device through
// VideoPlayer, as the game does, and writes each new picture twice as a
// PNG: "frame_NNN.png" (RenderToTexture, the video's size) and "quad_NNN.png"
// (a VideoQuad letterboxed into a target of the given size, bars in the
// clear colour 0x204060); the sound goes through the sound kit into
// "sound.wav". Single-threaded caller; the graph and the sound kit run their
// own threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoFramesOptions {
  std::string video;
  std::string folder;
  uint32_t maxFrames = 0;  // 0: to the end
  uint32_t targetWidth = 640, targetHeight = 360;
};

struct VideoFramesResult {
  uint32_t frames = 0;
  uint32_t width = 0, height = 0;
  uint64_t durationMs = 0;
  std::vector<uint8_t> firstFrame;  // RGBA of the first picture
  std::vector<uint8_t> firstQuad;   // RGBA of the first quad target
};

namespace VideoFrames {

// Writes an RGBA8 picture; false with a reason.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string* error);
bool ParseArguments(int argc, char** argv, VideoFramesOptions* out, std::string* error);
bool Run(const VideoFramesOptions& options, VideoFramesResult* result, std::string* report, std::string* error);

}  // namespace VideoFrames
