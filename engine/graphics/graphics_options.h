// The player's graphics choices: DisplayOptions (the display and the
// machine: stereo, eye separation, field of view, gamma, supersampling,
// capture values and two switches), stored in the options file
// "Graphics/Settings.xml", and QualityOptions (the quality levels of the
// render features), stored in each graphics preset. Values read are clamped
// at once, silently; a child that is absent or does not convert leaves its
// field unchanged. The setters of the options screens keep the same limits.
//
// Plain records: whoever holds one (the RunLoop thread for the graphics
// manager and the presets).
#pragma once

#include <cstdint>

class XmlElement;

struct DisplayOptions {
  static constexpr float kMinFieldOfView = 54.32f;
  static constexpr float kMaxFieldOfView = 120.0f;
  static constexpr float kMinEyeSeparation = 0.001f;
  static constexpr float kMaxEyeSeparation = 0.1f;

  int32_t stereoMode = 0;                // "StereoscopicMode", 0 to 4
  float eyeSeparation = 0.001f;          // "IPDAmount", 0.001 to 0.1
  float fieldOfView = 56.249f;           // "FOV" in degrees, 54.32 to 120
  float gammaOffset = 0.0f;              // "GammaOffset", -0.6 to 0.6
  float stereoFocalDistance = 25.0f;     // "StereoFocalDistance", 15 to 35
  uint32_t supersampling = 1;            // "SSAA", 1 to 16 (0 reads as 1)
  uint32_t highResCaptureScale = 4;      // "HighResScreenCapScale"
  uint32_t highResCaptureAntiAlias = 3;  // "HighResScreenCapAntiAlias"
  bool amdCrashFix = false;              // "AMDCrashFix"
  bool disableGuiEffects = false;        // "DisableGuiEffects"

  // Reads the present children; answers whether "StereoFocalDistance" was
  // read.
  bool Read(const XmlElement* element);
  // The children in file order ("SSAA" only for a factor of 2 or more).
  bool Write(XmlElement* element) const;

  void SetFieldOfView(float degrees);
  void SetEyeSeparation(float separation);
};

struct QualityOptions {
  // The features whose level counts bound the levels, in record order.
  enum Feature : uint32_t {
    kSsao = 0,
    kLightCones,
    kLensFlares,
    kPlanets,
    kGalaxyBackground,
    kBloom,
    kEnvmap,
    kMaterials,
    kEnvironment,
    kFx,
    kGalaxyMap,
    kGuiColour,
    kFeatureCount,
  };

  // The maxima of twelve zero counts and the start values.
  QualityOptions() = default;
  // Maxima = count - 1 (0 for a count of 0); the count-bounded levels start
  // at their maxima, "GUIColourQuality" at 0.
  static QualityOptions FromLevelCounts(const uint32_t counts[kFeatureCount]);

  uint32_t maxLevels[kFeatureCount] = {};
  int32_t textureQuality = 1;     // "TextureQuality", 0 to 1
  float lodDistanceScale = 1.0f;  // "LODDistanceScale", 0.5 to 1
  float hmdPixelDensity = 1.0f;   // "OculusPixelsPerDisplayPixel", 0.5 to 1
  int32_t antiAliasMode = 1;      // "AAMode", 0 to 4
  int32_t shadowQuality = 3;      // "ShadowQuality", 0 to 3
  uint32_t aoLevel = 0;           // "AOQuality"
  bool blurEnabled = true;        // "BlurEnabled"
  uint32_t bloomLevel = 0;        // "BloomQuality"
  uint32_t envmapLevel = 0;       // "EnvmapQuality"
  uint32_t materialLevel = 0;     // "MaterialQuality"
  uint32_t environmentLevel = 0;  // "EnvironmentQuality"
  uint32_t effectsLevel = 0;      // "FXQuality"
  uint32_t galaxyMapLevel = 0;    // "GalaxyMapQuality"
  uint32_t guiColourLevel = 0;    // "GUIColourQuality"

  bool Read(const XmlElement* element);
  // The fourteen children in order (the maxima are never stored).
  void Write(XmlElement* element) const;

  void SetTextureQuality(int32_t value) { textureQuality = value; }
  void SetLodDistanceScale(float value);
  void SetHmdPixelDensity(float value);
  void SetAntiAliasingMode(int32_t value) { antiAliasMode = value; }
  void SetShadowQuality(int32_t value) { shadowQuality = value; }
  void SetAmbientOcclusionLevel(uint32_t value);
  void SetBloomLevel(uint32_t value);
  void SetEnvmapLevel(uint32_t value);
  void SetMaterialLevel(uint32_t value);
  void SetEnvironmentLevel(uint32_t value);
  void SetEffectsLevel(uint32_t value);
  void SetGalaxyMapLevel(uint32_t value);
};
