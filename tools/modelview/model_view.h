// modelview: a person's way to look at models on the recording device.
//
// Draw mounts a model pack (the stand-in "StandInModels.ovl"), places three
// "StandInHull" instances (A at the origin posed by a pose source that turns
// the gear between the frames; B at level 1 with the gear raised and hidden
// by its flag channel; C, a small copy on A's mast tip, attached to that
// bone) and a batch of "StandInCrate" copies, and runs frames of the
// fragment render manager with the second-format and the instanced model
// renderers. The report gives the loaded models, then per frame every draw
// the renderers made (which instance and stream, skin mode, palette window,
// primitives, layer repeats) and the device calls the frame recorded. With
// a picture path, the CPU-skinned vertices of A's gear in each frame are
// plotted from the top and from the side into a PNG.
//
// The caller owns the process: Draw starts and stops the file system, the
// symbol table, the job system and the resource system itself, so no other
// user of them may run at the same time.
#pragma once

#include <cstdint>
#include <string>

struct ModelViewOptions {
  std::string overlay;  // the model pack (".ovl")
  std::string effects;  // the effects archive
  std::string png;      // optional picture of the CPU-skinned gear
  uint32_t frames = 2;
  uint32_t width = 640, height = 360;
};

namespace ModelView {
// False with a reason when the device, the pack or its models cannot be
// had; the report in *out otherwise.
bool Draw(const ModelViewOptions& options, std::string* out, std::string* error);
}  // namespace ModelView
