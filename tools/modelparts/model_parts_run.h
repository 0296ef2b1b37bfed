// modelparts: the model parts on the stand-in set. Run opens the model
// viewer's scene (the recording device and "StandInModels"), loads the
// model-parts set ("StandInMaterialParameters" through the binding
// provider, "StandInGreebles" as an overlay), builds three model instances
// of "StandInHull" a part each of a rig, the greeble set with one combined
// model per greeble definition on them, and a debris manager with pieces
// of the hull, then moves the camera away along -z step by step and prints
// per step: bindings rebuilt, parameters pushed, material uses, batches
// per view with their instance counts, the instanced draws and instances
// the recording device received, the greeble levels of each part (single,
// merged or none), the instances' priorities, and the debris pieces per
// type with the cleanup mode. With a picture path the instance positions
// drawn in each view are plotted from above (x right, z up), one panel per
// view.
//
// The frame has two views (main, then overview) of a lit pass kind; the
// merged batcher and the debris draw into the instanced renderer of
// second-format models in the views' submission, and the frame draws them
// on the device. The bindings rebuild with the frame's render context;
// the set has no material items, so every slot takes the fallback
// material made here (the stand-in hull effect, no parameters).
//
// The caller owns the process, as for the model viewer (the scene starts
// and stops the file, symbol, job and resource systems).
#pragma once

#include <string>
#include <vector>

struct ModelPartsOptions {
  std::string models;     // "StandInModels.ovl"
  std::string effects;    // the effects archive
  std::string partsRoot;  // the folder holding "Win32/StandInGreebles.ovl"
  std::string png;        // optional picture
  std::vector<float> steps = {5.0f, 50.0f, 500.0f, 5000.0f};
};

namespace ModelParts {
// False with a reason when the scene, the set or its items cannot be had;
// the report in *out otherwise.
bool Run(const ModelPartsOptions& options, std::string* out, std::string* error);
}  // namespace ModelParts
