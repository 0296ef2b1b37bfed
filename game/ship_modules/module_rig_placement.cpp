/*
 * Stateless helpers turn mount names into rig node names and carry transforms between frames.
 */
#include "game/ship_modules/module_rig_placement.h"

#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"

namespace module_rig {

oStringA NodeNameForMount(const oStringA& mountName, const ItemHandle& vesselItem) {
  if (mountName.Text()[0] != '!') return mountName;
  // With an item named "abc", "!gun" becomes "abc!gun"; with an empty item it stays "!gun".
  oStringA name = vesselItem.IsEmpty() ? oStringA() : vesselItem.GetName();
  name += mountName;
  return name;
}

oMatrix44 NodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

oMatrix44 RelativeTo(const oMatrix44& world, const oMatrix44& frame) {
  // The transpose equals the inverse only while the frame's rows are orthonormal, so the frame
  // must carry no scale.
  const oMatrix33 back = frame.Transposed();
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = SetW(back.TransformVector(world.rows[i]), 0.0f);
  // With an unrotated frame at x = 2, a world x of 5 becomes 3.
  r.translation = SetW(back.TransformVector(world.translation - frame.translation), 1.0f);
  return r;
}

}  // namespace module_rig
