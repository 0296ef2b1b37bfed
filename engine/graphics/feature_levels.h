// The quality levels of the render features, as the graphics configuration
// document holds them: one element per feature named after it, each child
// element one level in document order (its own name plays no part). Each
// level record starts with its display name ("LocalisationName", a
// localisation token, empty when absent) and holds the feature's settings;
// a child that is absent or does not convert keeps its start value, values
// that converted are clamped at once. What selecting a level does is the
// render feature set's (render_feature_set.h).
//
// Readers are pure walks of a loaded document: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/postfx/ssao_settings.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class XmlElement;

struct BeamsLevel {
  oStringA name;
  bool enableBeamLights = true;
};

struct BloomLevel {
  enum Method : uint32_t { kHighPassCount = 0, kLowPassCount = 1, kOff = 2 };
  oStringA name;
  uint32_t method = kOff;
  float minThreshold = 0.0f;
  float maxThreshold = 0.0f;
  float glareWeights[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float glareScale = 0.0f;
  bool lumBasedThreshold = false;
};

struct DamageDecalsLevel {
  oStringA name;
  uint32_t singleDecalReceiversCount = 0;
  uint32_t trailDecalReceiversCount = 0;
  bool enabled = false;
};

struct DebrisLevel {
  static constexpr uint32_t kMinimum = 100;
  static constexpr uint32_t kMaximum = 5000;
  oStringA name;
  uint32_t debrisLimit = kMinimum;
};

struct EnvmapLevel {
  oStringA name;
  uint32_t textureSize = 0;
  uint32_t numMips = 0;
};

struct GuiColourLevel {
  oStringA name;
  oVector4 rows[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};  // fourth lanes 0
};

struct GalaxyBackgroundLevel {
  oStringA name;
  uint32_t textureSize = 0;
};

struct GalaxyMapLevel {
  oStringA name;
  uint32_t lowResNebulasCount = 0;
  uint32_t highResNebulasCount = 0;
  uint32_t highResNebulaDimensions = 0;
  uint32_t lowResNebulaDimensions = 0;
  uint32_t lowResSamplesCount = 0;
  uint32_t highResSamplesCount = 0;
  uint32_t milkyWayInstancesCount = 0;
  float localDustBrightness = 0.0f;
  float milkywayInstancesBrightness = 0.0f;
  float milkywayInstancesSize = 0.0f;
  uint32_t nebulasCount = 0;
  uint32_t nebulasInBackgroundCount = 0;
};

struct LensFlaresLevel {
  oStringA name;
  bool enabled = true;
  uint32_t qualityIndex = 2;
  uint32_t importanceThreshold = 0;
};

struct LightConesLevel {
  oStringA name;
  bool volumetric = false;
  bool enabled = false;
};

struct MaterialsLevel {
  oStringA name;
  uint32_t materialQualityLevel = 0;
};

struct ParticleEffectsLevel {
  oStringA name;
  std::vector<oStringA> allowedEffects;
};

struct PlanetsLevel {
  oStringA name;
  uint32_t textureSize = 0;
  uint32_t atmosphereSteps = 0;
  bool cloudsEnabled = false;
  uint32_t workPerFrame = 0;
};

struct SsaoLevel {
  oStringA name;
  uint32_t numDownsamples = 0;
  bool enabled = false;
  SSAOSettings settings;
};

struct TrailDistanceLevel {
  static constexpr float kMinimumDistance = 0.0001f;
  static constexpr int32_t kMinimumRate = 2;
  static constexpr int32_t kMaximumRate = 20;
  float distance = 3.4028235e38f;
  int32_t updateRateRcp = kMinimumRate;
};

struct TrailsLevel {
  oStringA name;
  bool enableStarTrails = true;
  bool enableEngineTrails = true;
  bool enableWeaponTrails = true;
  bool enableHyperspaceTrails = true;
  float lifetimeMultiplier = 1.0f;
  int32_t rayMarchSteps = 4;
  std::vector<TrailDistanceLevel> distances;
};

// One item of a composite level as read: the feature's name and the wanted
// level (the feature set resolves and clamps it).
struct CompositeItemText {
  oStringA feature;
  uint32_t qualitySetting = 0;
};

// Per feature: one record from a level element (start values, then the
// children read and clamped).
void ReadLevel(const XmlElement* level, BeamsLevel& out);
void ReadLevel(const XmlElement* level, BloomLevel& out);
void ReadLevel(const XmlElement* level, DamageDecalsLevel& out);
void ReadLevel(const XmlElement* level, DebrisLevel& out);
void ReadLevel(const XmlElement* level, EnvmapLevel& out);
void ReadLevel(const XmlElement* level, GuiColourLevel& out);
void ReadLevel(const XmlElement* level, GalaxyBackgroundLevel& out);
void ReadLevel(const XmlElement* level, GalaxyMapLevel& out);
void ReadLevel(const XmlElement* level, LensFlaresLevel& out);
void ReadLevel(const XmlElement* level, LightConesLevel& out);
void ReadLevel(const XmlElement* level, MaterialsLevel& out);
void ReadLevel(const XmlElement* level, ParticleEffectsLevel& out);
void ReadLevel(const XmlElement* level, PlanetsLevel& out);
void ReadLevel(const XmlElement* level, SsaoLevel& out);
void ReadLevel(const XmlElement* level, TrailsLevel& out);
// The "Item" children of a composite level (names without case).
void ReadCompositeItems(const XmlElement* level, std::vector<CompositeItemText>& out);

// Every child element of a feature element is one level, in order.
template <class Level>
void ReadFeatureLevels(const XmlElement* feature, std::vector<Level>& levels);

// The Bloom method of a text: "HighPassCount" 0, "LowPassCount" 1, "Off" 2
// (without case); any other text 2.
uint32_t BloomMethodOf(const oStringA& text);
