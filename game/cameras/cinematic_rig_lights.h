// CinematicRigLights: the lights a cinematic rig carries on its points.
// Apply makes them through the scene's light service from the rig's
// lighting data (each list in order; an entry whose point the rig's model
// does not have is skipped; a later entry of a list on the same point
// replaces the earlier light); MarkPoints asks the rig's evaluation for
// every light's point and Follow moves each light onto its point after it:
// described lights to its position, point and spot lights to its position
// facing along its z axis. Clear lets every light go. Game thread (the
// rig's hooks and passes).
#pragma once

#include <map>

#include "game/cameras/cinematic_lighting_data.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/text/string.h"

class ISkeletonPose;

class CinematicRigLights {
 public:
  using Lights = std::map<oStringA, SceneLightRef>;

  static constexpr float kPointLightValue = 0.25f;

  // Nothing is made without a service.
  void Apply(const CinematicLighting& lighting, const ISkeletonPose& pose, ILightService* service);
  void MarkPoints(ISkeletonPose& pose) const;
  void Follow(const ISkeletonPose& pose) const;
  void Clear();

  const Lights& Described() const { return described_; }
  const Lights& Points() const { return points_; }
  const Lights& Spots() const { return spots_; }

 private:
  Lights described_;
  Lights points_;
  Lights spots_;
};
