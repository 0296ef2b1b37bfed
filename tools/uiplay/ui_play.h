// Plays a UI movie from an overlay on the recording device and reports what
// it did: the movie's value tree and shown texts, the script calls, and one
// frame's device records (draws, stencil and blend states, target changes)
// with the renderer backend's statistics. The recording device draws the
// frames with the UI effects' kernels, so the last one can be written as a
// PNG picture.
//
// The caller owns the process: Run starts and stops the file system, the
// symbol table, the resource system, the job system (one worker, which
// advances the view at 1/60 s a frame) and the UI kit system itself, so no
// other user of them may run at the same time.
#pragma once

#include <cstdint>
#include <string>

struct UIPlayOptions {
  std::string overlay;  // the movie overlay file (".ovl")
  std::string movie;    // the movie's name
  std::string strings;  // the localised overlay file, optional
  // A texture overlay, optional: the movie's named images take its
  // textures of their names (or their "_alt" textures).
  std::string textures;
  uint32_t frames = 3;
  uint32_t width = 1280, height = 720;
  std::string png;  // where the last frame's picture goes, optional
};

namespace UIPlay {
// False with a reason when the overlays, the device or the movie cannot be
// had, or the picture cannot be written; the report in *out otherwise (with
// a last line naming the picture when one was asked for).
bool Run(const UIPlayOptions& options, std::string* out, std::string* error);
}  // namespace UIPlay
