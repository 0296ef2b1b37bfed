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

// The manager run: the movie loop of the game, drawn by a UI render node.
struct UIManagerPlayOptions {
  std::string overlay;  // the movie overlay file (".ovl")
  std::string movie;    // the movie's name
  std::string strings;  // the localised overlay file, optional
  uint32_t frames = 20;
  uint32_t width = 1280, height = 720;
};

namespace UIPlay {
// False with a reason when the overlays, the device or the movie cannot be
// had, or the picture cannot be written; the report in *out otherwise (with
// a last line naming the picture when one was asked for).
bool Run(const UIPlayOptions& options, std::string* out, std::string* error);
// Runs the UI host on three job workers: a movie binding acquires
// and opens the movie (its handle built once the movie's texture is
// published, drawn by the host's pass while it is open), a proxy sends "SetTitle" with a data object as soon as
// the movie offers its methods (before it says it is ready), frames advance
// at 1/60 s with scripted navigation controls through the manager's
// navigation source ("UI_Select" pressed at frame 8, "UI_Back" pressed at
// 12 and held through 13); the report gives per frame the interface's
// states (loaded, open, ready, queue length), the movie's traced listener
// calls, events delivered to a handler table, sounds posted and collection
// jobs, then the release and the manager's drain. A movie that offers
// "Start" is sent it once it offers it, and the live particles of its
// particle system are reported when they change; the number formatter is
// installed, so formatted parameters show in the traced texts. As the
// render side, a UI render node on the recording device draws the loaded
// movie's captured frame into a target after each frame's jobs, and each
// frame's line gives the targets it cleared and the movies it drew. The
// caller owns the process as for Run.
bool RunManager(const UIManagerPlayOptions& options, std::string* out, std::string* error);
}  // namespace UIPlay
