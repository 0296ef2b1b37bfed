/*
 * Adds one star light to the location's lighting during the second readiness phase and gives it
 * back in the third. The light handle doubles as the marker that the work is done, so a repeated
 * phase adds no second light.
 */
#include "game/lighting/standin_star_light.h"

#include <cmath>
#include <cstring>

#include "galaxy/bodyrender/render_services.h"

StandInStarLight::StandInStarLight(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void StandInStarLight::UseLighting(ILocationLighting* lighting) {
  // Marks the lookup as done, so a null passed here also suppresses it.
  lookedUp_ = true;
  lighting_ = lighting;
}

bool StandInStarLight::ReadinessPhase2(ReadinessReporter&) {
  if (!lookedUp_) {
    lookedUp_ = true;
    lighting_ = LookupInterface<ILocationLighting>();
  }
  if (light_ || lighting_ == nullptr) return true;
  // The record is copied whole or not at all.
  if (Data() != nullptr && DataBytes() >= sizeof(data_)) std::memcpy(&data_, Data(), sizeof(data_));
  light_ = lighting_->AddStarLight(0.0f);
  StarLightEntry* entry = light_.Get();
  if (entry == nullptr) return true;
  const float* d = data_.direction;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction falls back to (0, -1, 0) instead of dividing by zero; the default has length
  // 1 and passes unchanged.
  const float direction[4] = {length > 0.0f ? d[0] / length : 0.0f, length > 0.0f ? d[1] / length : -1.0f,
                              length > 0.0f ? d[2] / length : 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) entry->colourA[i] = entry->colourB[i] = data_.colour[i];
  entry->colourA[3] = entry->colourB[3] = 1.0f;
  entry->distance = entry->nearDistance;
  entry->ObjectLight()->SetDirection(direction);
  entry->BodyLight()->SetDirection(direction);
  return true;
}

bool StandInStarLight::ReadinessPhase3(ReadinessReporter&) {
  light_.Reset();
  return true;
}
