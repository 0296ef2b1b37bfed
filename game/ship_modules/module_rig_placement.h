// How module objects hang on their vessel's rig: the node name a mount
// name gives ("!" at its start: the vessel item's name followed by the
// whole mount name), a node's world transform (its local transform times
// its part's, then its rig's root: KinematicOutputFrame), and a transform
// expressed in another's frame (the rotation transposed, the translation
// difference rotated into it). Game thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

struct KinematicOutput;
class ItemHandle;

namespace module_rig {

oStringA NodeNameForMount(const oStringA& mountName, const ItemHandle& vesselItem);
oMatrix44 NodeWorld(const KinematicOutput& node);
oMatrix44 RelativeTo(const oMatrix44& world, const oMatrix44& frame);

}  // namespace module_rig
