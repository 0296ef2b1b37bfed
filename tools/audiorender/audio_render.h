// AudioRender: starts the sound engine as the game does (memory pools, the
// file I/O hook, the bank loader), loads the sound banks of a start-up
// set's audio overlays through the resource system, posts one event on a
// game object and renders it: into a WAV file block by block (as fast as
// it mixes), or live on the sound device (paced by the device).
// Single-threaded caller; the sound engine's own threads run inside.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AudioRenderOptions {
  std::string folder;  // the start-up set: its "Win32/Audio/*.ovl" are loaded
  std::string event;
  std::string wavPath;  // "" with device
  bool device = false;
  double seconds = 2;
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t blockFrames = 1024;
  // The object's path: its place moves from the first point to the last
  // over the render, piece by piece (one point: it stays there).
  std::vector<std::vector<float>> path;
  std::vector<std::pair<std::string, float>> rtpcs;
  std::vector<std::pair<std::string, std::string>> switches;   // group, state
  std::vector<std::pair<std::string, std::string>> states;     // group, state
  std::vector<std::pair<std::string, std::string>> externals;  // sound, file name
};

namespace AudioRender {

// Parses the command line (see the program); false with a reason.
bool ParseArguments(int argc, char** argv, AudioRenderOptions* out, std::string* error);
// Renders; *report holds one line each for the banks, the post, and the
// result ("rendered N blocks, V voices at most, peak P, RMS R").
bool Run(const AudioRenderOptions& options, std::string* report, std::string* error);

}  // namespace AudioRender
