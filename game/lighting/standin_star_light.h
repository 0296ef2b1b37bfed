// StandInStarLight: one star light for a location that no star system
// lights, on the location's root beside its LocationLightingComponent. Once
// the location's lighting answers, it adds a star light whose colours are
// the data's colour, at the near distance (brightness scale 1), with both
// of its lights travelling along the data's direction; it keeps the light
// until its object shuts down.
//
// Data (floats; a shorter record keeps the defaults): 0 the direction the
// light travels (normalised; default (0.6, -0.48, -0.64)), 12 the colour
// (default (1, 0.96, 0.9)).
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/star_light_entry.h"

class ILocationLighting;

struct StandInStarLightData {
  float direction[3];
  float colour[3];
};
static_assert(sizeof(StandInStarLightData) == 24, "stand-in star light data layout");

class StandInStarLight final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInStarLight";
  static constexpr uint32_t kPoolElements = 1;

  StandInStarLight(GameObject* owner, const void* data);

  // The location's lighting otherwise looked up on the owner (tests).
  void UseLighting(ILocationLighting* lighting);

  // Adds the star light once the lighting is there; always ready.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Gives the star light back.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  StarLightEntry* Light() const { return light_.Get(); }
  const StandInStarLightData& Settings() const { return data_; }

 private:
  StandInStarLightData data_{{0.6f, -0.48f, -0.64f}, {1.0f, 0.96f, 0.9f}};
  ILocationLighting* lighting_ = nullptr;
  bool lookedUp_ = false;
  StarLightHandle light_;
};
