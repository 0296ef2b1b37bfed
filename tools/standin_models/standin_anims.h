// The stand-in animations: data/standin/models/StandInHullAnims.xml, read
// against the hull it animates (its bones and channels from the model
// description), into an animation set, a blend hierarchy and a hierarchy
// mapping added to the model pack.
//
// An <Animation> samples its tracks at the description's frame rate over
// its duration (frames = duration x rate + 1). Every track gives evenly
// spaced points over the duration, joined linearly: <Rotation> angles in
// radians about an axis, <Translation> offsets from the bone's place
// relative to its parent, <Float>, <Curve> and <Event> values, <Flag>
// values held until the next point. Motion curves are <Curve>s named
// "X Motion Track", "Z Motion Track" or "RotY Motion Track".
//
// Tool code only; single-threaded. Failures answer false with a text.
#pragma once

#include <string>

#include "tools/modelblocks/model_pack_writer.h"
#include "tools/standin_models/standin_models.h"

namespace standin_models {

bool ReadHullAnims(const std::string& xml, const Sources& models, modelblocks::ModelPackParams* pack,
                   std::string* error);

}  // namespace standin_models
