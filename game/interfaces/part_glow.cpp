/*
 * Stateless helpers that build a heat glow from an activity's data record, work out the next step
 * of its input, and put it on or take it off named rig parts. The glow pointer stays with the
 * caller, and Ramped only computes a value, so setting it as the input is also left to the caller.
 */
#include "game/interfaces/part_glow.h"

#include <algorithm>

#include "engine/activities/activity.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/memory/ptr32.h"

namespace {

// The glow record: its material name, then the settings.
struct GlowRecord {
  uint32_t materialName;
  HeatGlowSettings settings;
};
// The stored bytes are read through a cast, so the struct must keep the data's layout: a 4-byte
// name slot, then 60 bytes of settings.
static_assert(sizeof(GlowRecord) == 64, "the glow record");

}  // namespace

namespace part_glow {

HeatGlowMaterialParams* FromRecord(const Activity& activity, uint32_t slot) {
  const auto* record = static_cast<const GlowRecord*>(activity.DataRecord(slot, sizeof(GlowRecord), 4));
  return record != nullptr ? HeatGlowMaterialParams::Create(activity.DataText(record->materialName), record->settings)
                           : nullptr;
}

// With input 0.2, target 1.0, a rise time of 2 s and dt 0.1 the result is 0.25; min and max stop
// the step from passing the target.
float Ramped(const HeatGlowMaterialParams& glow, float target, float dt) {
  const float current = glow.Input();
  return target > current ? std::min(target, current + dt / glow.RiseTime())
                          : std::max(target, current - dt / glow.FallTime());
}

bool Released(const HeatGlowMaterialParams* glow) {
  return glow == nullptr || (glow->MapScales().header.useCount == 0 && glow->Emissive().header.useCount == 0);
}

void ForEachPart(const Activity& activity, uint32_t slot, uint32_t count, IKinematicRig* rig,
                 HeatGlowMaterialParams* glow, bool add) {
  if (rig == nullptr || glow == nullptr) return;
  const auto* names = activity.DataTable<Ptr32<const char>>(slot, count);
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    const char* part = activity.DataText(names[i].Offset());
    // An entry without text is skipped and the remaining names are still handled.
    if (part == nullptr) continue;
    if (add) {
      rig->AddPartMaterialSource(part, glow);
    } else {
      rig->RemovePartMaterialSource(part, glow);
    }
  }
}

}  // namespace part_glow
