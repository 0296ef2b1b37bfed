// Plays a UI movie from an overlay on the recording device and reports what
// it did: the movie's value tree and shown texts, the script calls, and one
// frame's device records (draws, stencil and blend states, target changes)
// with the renderer backend's statistics.
//
// The caller owns the process: Run starts and stops the file system, the
// symbol table, the resource system and the UI kit system itself, so no
// other user of them may run at the same time.
#pragma once

#include <cstdint>
#include <string>

struct UIPlayOptions {
  std::string overlay;  // the movie overlay file (".ovl")
  std::string movie;    // the movie's name
  std::string strings;  // the localised overlay file, optional
  uint32_t frames = 3;
  uint32_t width = 1280, height = 720;
};

namespace UIPlay {
// False with a reason when the overlays, the device or the movie cannot be
// had; the report in *out otherwise.
bool Run(const UIPlayOptions& options, std::string* out, std::string* error);
}  // namespace UIPlay
