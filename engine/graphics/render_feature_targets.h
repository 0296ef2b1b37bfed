// What the render features apply their levels to, and the owner the render
// feature set reaches (the graphics manager component implements it). The
// renderers named here are those of other subsystems (stars and planets,
// beams, light cones, lens flares, trails); each registers its target with
// the feature set or is handed out by the owner.
//
// RunLoop thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/feature_levels.h"
#include "src/core/maths/vector.h"

// The star renderer's quality ("Planets").
class IPlanetQualityTarget {
 public:
  virtual void SetTextureSize(uint32_t size) = 0;
  virtual void SetAtmosphereSteps(uint32_t steps) = 0;
  // Both cloud switches.
  virtual void SetCloudsEnabled(bool on) = 0;

 protected:
  ~IPlanetQualityTarget() = default;
};

// The beam renderer's light switch ("Beams").
class IBeamLightTarget {
 public:
  virtual void SetBeamLightsEnabled(bool on) = 0;

 protected:
  ~IBeamLightTarget() = default;
};

// A light-cone renderer ("LightCones").
class ILightConeTarget {
 public:
  virtual void SetEnabled(bool on) = 0;
  virtual void SetVolumetric(bool on) = 0;

 protected:
  ~ILightConeTarget() = default;
};

// A lens-flare renderer ("LensFlares").
class ILensFlareTarget {
 public:
  virtual void SetEnabled(bool on) = 0;
  virtual void SetQualityIndex(uint32_t index) = 0;
  virtual void SetImportanceThreshold(uint32_t threshold) = 0;

 protected:
  ~ILensFlareTarget() = default;
};

// A trail renderer ("Trails").
class ITrailTarget {
 public:
  // Switches 0 to 3: star, engine, weapon and hyperspace trails.
  virtual void SetTrailSwitch(uint32_t index, bool on) = 0;
  virtual void SetLifetimeMultiplier(float multiplier) = 0;
  virtual void SetRayMarchSteps(int32_t steps) = 0;
  virtual void SetDistanceLevels(const std::vector<TrailDistanceLevel>& levels) = 0;

 protected:
  ~ITrailTarget() = default;
};

// A plain switch ("Space Mist Effect").
class ISwitchTarget {
 public:
  virtual void SetSwitch(bool on) = 0;

 protected:
  ~ISwitchTarget() = default;
};

// The graphics manager component as the feature set's owner.
class RenderFeatureOwner {
 public:
  // The pipeline's outputs are rebuilt at the next frame.
  virtual void RequestPipelineRebuild() = 0;
  // Targets handed out by the component (null when there is none).
  virtual IPlanetQualityTarget* GetStarRendererA() = 0;
  virtual IBeamLightTarget* GetBeamRenderer() = 0;
  virtual ISwitchTarget* GetSpaceMistTarget() = 0;
  // Writes the GUI colour matrix into the global shader constant
  // "gGuiColourMatrix" and the radar display.
  virtual void ApplyGuiColourMatrix(const oVector4 rows[3]) = 0;
  // The component's particle-settings-changed flag.
  virtual bool* ParticleSettingsChangedFlag() = 0;
  // Runs the shadow-quality hub with the new quality (unless it is idle).
  virtual void BroadcastShadowQuality(int32_t quality) = 0;
  // The size of the render device's output surface; false when there is
  // none.
  virtual bool GetOutputSize(uint32_t& width, uint32_t& height) = 0;

 protected:
  ~RenderFeatureOwner() = default;
};
