// What the glowing-part activities share (the cockpit's emissive control
// and heat effect, the weapon's heat effect): the glow record, the ramp
// and the parts. Game thread.
#pragma once

#include <cstdint>

class Activity;
class HeatGlowMaterialParams;
class IKinematicRig;

namespace part_glow {
// The glow of the record at the slot (its material name text, then
// HeatGlowSettings); null for slot 0 or a record outside the data.
HeatGlowMaterialParams* FromRecord(const Activity& activity, uint32_t slot);
// The next input towards target: up by at most dt / rise time, down by at
// most dt / fall time.
float Ramped(const HeatGlowMaterialParams& glow, float target, float dt);
// No material group binds the glow any more (none is released too).
bool Released(const HeatGlowMaterialParams* glow);
// Adds the glow to (or removes it from) the material group of each part
// named in the text table at slot (count entries; a table outside the data
// names none).
void ForEachPart(const Activity& activity, uint32_t slot, uint32_t count, IKinematicRig* rig,
                 HeatGlowMaterialParams* glow, bool add);
}  // namespace part_glow
