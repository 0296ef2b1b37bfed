/*
 * Lights the system map with a key and a fill point light whose colours follow the star, and works
 * out directions to other systems. OnAttached reads the parameter block, OnActivated creates the
 * lights and subscribes the frame pass, and Update then writes directions and colours into them
 * each frame. SetStarColour only changes the stored colours, so it may be called whether or not
 * the lights exist. Without a valid block neither the lights nor the subscription are made.
 */
#include "game/maps/system/system_map_lighting.h"

#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"

namespace system_map {

// The first 8 bytes are skipped and eleven floats follow: two light parameters, then three each
// for the key direction, the fill direction and the fill factors. The copy through memcpy puts no
// alignment demand on the block. On failure the output is left untouched, so the caller keeps its
// defaults.
bool SystemMapLightingParameters::Read(const uint8_t* block, size_t bytes, SystemMapLightingParameters* out) {
  if (block == nullptr || out == nullptr || bytes < kBlockBytes) return false;
  float values[11];
  std::memcpy(values, block + 8, sizeof(values));
  for (float value : values) {
    // One NaN or infinity refuses the whole block, which keeps such values out of the lights'
    // directions and colours.
    if (!std::isfinite(value)) return false;
  }
  SystemMapLightingParameters p;
  for (int i = 0; i < 2; ++i) p.lightParameters[i] = values[i];
  for (int i = 0; i < 3; ++i) {
    p.keyDirection[i] = values[2 + i];
    p.fillDirection[i] = values[5 + i];
    p.fillFactors[i] = values[8 + i];
  }
  *out = p;
  return true;
}

void SystemMapLightColours::SetStarColour(float r, float g, float b, float a,
                                          const SystemMapLightingParameters& parameters) {
  key[0] = r;
  key[1] = g;
  key[2] = b;
  key[3] = a;
  // The fill takes the star's brightness but not its hue; any tint comes from the factors. A pure
  // red of 1 gives 0.299, and with factors of 0.5 each fill channel becomes 0.1495.
  const float l = 0.299f * r + 0.587f * g + 0.114f * b;
  for (int i = 0; i < 3; ++i) fill[i] = l * parameters.fillFactors[i];
  fill[3] = 1.0f;
}

// --- SystemMapLighting -------------------------------------------------------------

const UpdatePass<SystemMapLighting, &SystemMapLighting::slot_, float, &SystemMapLighting::Update>
    SystemMapLighting::kPass;

SystemMapLighting::SystemMapLighting(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers an object destroyed while still subscribed, since the pass would otherwise go on calling
// Update on it.
SystemMapLighting::~SystemMapLighting() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void SystemMapLighting::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemMapLighting>(registry, this, clearing);
}

void SystemMapLighting::OnAttached() {
  const auto* block = static_cast<const uint8_t*>(Data());
  const uint32_t bytes = block != nullptr ? DataBytes() : 0;
  hasBlock_ = SystemMapLightingParameters::Read(block, bytes, &parameters_);
  if (!hasBlock_) {
    ObjectLogFormat(1,
                    "SystemMapLighting: the lighting block (%u bytes) is not %u bytes of finite values; the map has "
                    "no lights",
                    bytes, static_cast<uint32_t>(SystemMapLightingParameters::kBlockBytes));
  }
}

void SystemMapLighting::OnActivated() {
  auto* lights = hasBlock_ ? LookupInterface<ILightService>() : nullptr;
  if (lights == nullptr) return;
  key_ = lights->CreatePointLight(false, kLightValue);
  fill_ = lights->CreatePointLight(false, kLightValue);
  const float* colours[2] = {colours_.key, colours_.fill};
  SceneLight* made[2] = {key_.get(), fill_.get()};
  for (int i = 0; i < 2; ++i) {
    // Each light is handled on its own, so if one could not be created the other still works.
    if (made[i] == nullptr) continue;
    made[i]->colour = oVector4(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
    made[i]->parameters[0] = parameters_.lightParameters[0];
    made[i]->parameters[1] = parameters_.lightParameters[1];
    made[i]->dirty = 1;
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// The pass is removed before the lights are released, the reverse of the order in OnActivated.
void SystemMapLighting::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  key_.reset();
  fill_.reset();
}

void SystemMapLighting::SetStarColour(float r, float g, float b, float a) {
  // The fill is computed now from the parameters held at this moment, so the block has to be read
  // before this call for its factors to count.
  colours_.SetStarColour(r, g, b, a, parameters_);
}

bool SystemMapLighting::Update(float seconds) {
  (void)seconds;
  const float* directions[2] = {parameters_.keyDirection, parameters_.fillDirection};
  const float* colours[2] = {colours_.key, colours_.fill};
  SceneLight* lights[2] = {key_.get(), fill_.get()};
  for (int i = 0; i < 2; ++i) {
    if (lights[i] == nullptr) continue;
    lights[i]->direction = oVector4(directions[i][0], directions[i][1], directions[i][2], 0.0f);
    lights[i]->colour = oVector4(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
    lights[i]->dirty = 1;
  }
  return false;
}

// Returns the distance in metres and, if asked, the unit direction in the frame's axes. With an
// identity frame and a system 2 light years along z, the direction is (0, 0, 1) and the result is
// twice kGameLightYearMetres. Two systems at the same point give 0 and a zero vector instead of a
// division by zero, so a caller must not count on unit length.
double DirectionToSystem(const oVector3d& shownLightYears, const oVector3d& otherLightYears, const oMatrix44d& frame,
                         oVector3d* direction) {
  const double d[3] = {otherLightYears.x - shownLightYears.x, otherLightYears.y - shownLightYears.y,
                       otherLightYears.z - shownLightYears.z};
  // Into the frame: the components along its axes (the transpose of an
  // orthonormal rotation is its inverse).
  double local[3];
  for (int i = 0; i < 3; ++i) {
    local[i] = (d[0] * frame.rows[i][0] + d[1] * frame.rows[i][1] + d[2] * frame.rows[i][2]) * kGameLightYearMetres;
  }
  const double length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  if (direction != nullptr) {
    *direction =
        length > 0.0 ? oVector3d{local[0] / length, local[1] / length, local[2] / length} : oVector3d{0.0, 0.0, 0.0};
  }
  return length;
}

}  // namespace system_map
