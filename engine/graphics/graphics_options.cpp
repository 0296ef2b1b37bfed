/*
 * Moves the player's graphics choices between XML children and two plain records, bounding most
 * values on the way in. Reading goes through small helpers that touch a field only after a
 * successful conversion, so whatever the record held before acts as the default. QualityOptions
 * bounds its feature levels by the maxima in the same record, which therefore have to be set,
 * usually by FromLevelCounts, before Read or a level setter runs. Writing stores the fields as
 * they stand, without checking ranges again.
 */
#include "engine/graphics/graphics_options.h"

#include <algorithm>

#include "engine/graphics/graphics_setting_readers.h"
#include "src/core/xml/xml_document.h"

namespace gs = GraphicsSettings;

namespace {

// The value goes to a local first, so a failed read cannot disturb the field. A stored 9 with
// limits 0 to 4 becomes 4.
void GetInt(const XmlElement* e, const char* name, int32_t& field, int32_t lo, int32_t hi) {
  int32_t value = 0;
  if (gs::ReadSettingInt(e, name, value)) field = std::clamp(value, lo, hi);
}
void GetFloat(const XmlElement* e, const char* name, float& field, float lo, float hi) {
  float value = 0.0f;
  if (gs::ReadSettingFloat(e, name, value)) field = std::clamp(value, lo, hi);
}
// Takes the number as stored, with no limit; fields that need a bound go through GetLevel or a
// clamp of their own.
void GetUInt(const XmlElement* e, const char* name, uint32_t& field) {
  uint32_t value = 0;
  if (gs::ReadSettingUInt(e, name, value)) field = value;
}
// The maximum is the highest level allowed, not the count of levels: with 2, a stored 5 becomes 2.
void GetLevel(const XmlElement* e, const char* name, uint32_t& field, uint32_t maximum) {
  uint32_t value = 0;
  if (gs::ReadSettingUInt(e, name, value)) field = std::min(value, maximum);
}
void GetBool(const XmlElement* e, const char* name, bool& field) {
  bool value = false;
  if (gs::ReadSettingBool(e, name, value)) field = value;
}

}  // namespace

bool DisplayOptions::Read(const XmlElement* e) {
  GetInt(e, "StereoscopicMode", stereoMode, 0, 4);
  GetFloat(e, "IPDAmount", eyeSeparation, kMinEyeSeparation, kMaxEyeSeparation);
  GetFloat(e, "FOV", fieldOfView, kMinFieldOfView, kMaxFieldOfView);
  GetFloat(e, "GammaOffset", gammaOffset, -0.6f, 0.6f);
  float focal = 0.0f;
  // The result is kept because it is also what Read returns; the success of the other children is
  // not reported.
  const bool focalRead = gs::ReadSettingFloat(e, "StereoFocalDistance", focal);
  if (focalRead) stereoFocalDistance = std::clamp(focal, 15.0f, 35.0f);
  uint32_t ssaa = 0;
  if (gs::ReadSettingUInt(e, "SSAA", ssaa)) supersampling = std::clamp(ssaa, 1u, 16u);
  GetUInt(e, "HighResScreenCapScale", highResCaptureScale);
  GetUInt(e, "HighResScreenCapAntiAlias", highResCaptureAntiAlias);
  GetBool(e, "AMDCrashFix", amdCrashFix);
  GetBool(e, "DisableGuiEffects", disableGuiEffects);
  return focalRead;
}

bool DisplayOptions::Write(XmlElement* e) const {
  if (e == nullptr) return false;
  bool ok = gs::WriteXmlChildInt("StereoscopicMode", e, &stereoMode) != nullptr;
  // The write stands to the left of && ok on purpose: it runs even after an earlier failure, so
  // one failed child does not keep the later ones from being written. Swapping the operands would
  // skip them.
  ok = gs::WriteXmlChildFloat("IPDAmount", e, &eyeSeparation) != nullptr && ok;
  ok = gs::WriteXmlChildBool("AMDCrashFix", e, &amdCrashFix) != nullptr && ok;
  ok = gs::WriteXmlChildFloat("FOV", e, &fieldOfView) != nullptr && ok;
  ok = gs::WriteXmlChildUInt("HighResScreenCapAntiAlias", e, &highResCaptureAntiAlias) != nullptr && ok;
  ok = gs::WriteXmlChildUInt("HighResScreenCapScale", e, &highResCaptureScale) != nullptr && ok;
  ok = gs::WriteXmlChildFloat("GammaOffset", e, &gammaOffset) != nullptr && ok;
  ok = gs::WriteXmlChildBool("DisableGuiEffects", e, &disableGuiEffects) != nullptr && ok;
  ok = gs::WriteXmlChildFloat("StereoFocalDistance", e, &stereoFocalDistance) != nullptr && ok;
  // A factor of 1 is left out, which works because an absent child leaves the field alone and a
  // fresh record starts at 1. Reading into a record that already holds another factor would keep
  // that factor.
  if (supersampling >= 2) ok = gs::WriteXmlChildUInt("SSAA", e, &supersampling) != nullptr && ok;
  return ok;
}

void DisplayOptions::SetFieldOfView(float degrees) {
  fieldOfView = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

void DisplayOptions::SetEyeSeparation(float separation) {
  eyeSeparation = std::clamp(separation, kMinEyeSeparation, kMaxEyeSeparation);
}

// Four of the features (light cones, lens flares, planets and galaxy background) get a maximum but
// have no level field in this record.
QualityOptions QualityOptions::FromLevelCounts(const uint32_t counts[kFeatureCount]) {
  QualityOptions options;
  // A count of 4 allows levels 0 to 3. The test for 0 keeps the unsigned subtraction from wrapping
  // to 4294967295, which would lift the bound altogether.
  for (uint32_t i = 0; i < kFeatureCount; ++i) options.maxLevels[i] = counts[i] == 0 ? 0 : counts[i] - 1;
  options.aoLevel = options.maxLevels[kSsao];
  options.bloomLevel = options.maxLevels[kBloom];
  options.envmapLevel = options.maxLevels[kEnvmap];
  options.materialLevel = options.maxLevels[kMaterials];
  options.environmentLevel = options.maxLevels[kEnvironment];
  options.effectsLevel = options.maxLevels[kFx];
  options.galaxyMapLevel = options.maxLevels[kGalaxyMap];
  // Unlike the levels above, this one starts at its lowest value even when its maximum is higher.
  options.guiColourLevel = 0;
  return options;
}

// The maxima are inputs here and are never read from the XML. In a default-constructed record they
// are all 0, so each feature level present in the XML would be cut to 0. The return value is
// always true, since missing children are not an error.
bool QualityOptions::Read(const XmlElement* e) {
  GetInt(e, "TextureQuality", textureQuality, 0, 1);
  GetFloat(e, "LODDistanceScale", lodDistanceScale, 0.5f, 1.0f);
  GetFloat(e, "OculusPixelsPerDisplayPixel", hmdPixelDensity, 0.5f, 1.0f);
  GetInt(e, "AAMode", antiAliasMode, 0, 4);
  GetInt(e, "ShadowQuality", shadowQuality, 0, 3);
  GetLevel(e, "AOQuality", aoLevel, maxLevels[kSsao]);
  GetBool(e, "BlurEnabled", blurEnabled);
  GetLevel(e, "BloomQuality", bloomLevel, maxLevels[kBloom]);
  GetLevel(e, "EnvmapQuality", envmapLevel, maxLevels[kEnvmap]);
  GetLevel(e, "MaterialQuality", materialLevel, maxLevels[kMaterials]);
  GetLevel(e, "EnvironmentQuality", environmentLevel, maxLevels[kEnvironment]);
  GetLevel(e, "FXQuality", effectsLevel, maxLevels[kFx]);
  GetLevel(e, "GalaxyMapQuality", galaxyMapLevel, maxLevels[kGalaxyMap]);
  GetLevel(e, "GUIColourQuality", guiColourLevel, maxLevels[kGuiColour]);
  return true;
}

// Results of the single writes are dropped, so a caller cannot learn from here that a child
// failed. The maxima are left out because they come from the feature counts at load time.
void QualityOptions::Write(XmlElement* e) const {
  if (e == nullptr) return;
  gs::WriteXmlChildInt("TextureQuality", e, &textureQuality);
  gs::WriteXmlChildFloat("LODDistanceScale", e, &lodDistanceScale);
  gs::WriteXmlChildInt("AAMode", e, &antiAliasMode);
  gs::WriteXmlChildInt("ShadowQuality", e, &shadowQuality);
  gs::WriteXmlChildUInt("AOQuality", e, &aoLevel);
  gs::WriteXmlChildBool("BlurEnabled", e, &blurEnabled);
  gs::WriteXmlChildUInt("BloomQuality", e, &bloomLevel);
  gs::WriteXmlChildUInt("EnvmapQuality", e, &envmapLevel);
  gs::WriteXmlChildUInt("MaterialQuality", e, &materialLevel);
  gs::WriteXmlChildUInt("EnvironmentQuality", e, &environmentLevel);
  gs::WriteXmlChildUInt("FXQuality", e, &effectsLevel);
  gs::WriteXmlChildFloat("OculusPixelsPerDisplayPixel", e, &hmdPixelDensity);
  gs::WriteXmlChildUInt("GalaxyMapQuality", e, &galaxyMapLevel);
  gs::WriteXmlChildUInt("GUIColourQuality", e, &guiColourLevel);
}

// Same range as in Read, so a value set here comes back unchanged after being stored; the two
// places must be changed together.
void QualityOptions::SetLodDistanceScale(float value) { lodDistanceScale = std::clamp(value, 0.5f, 1.0f); }
void QualityOptions::SetHmdPixelDensity(float value) { hmdPixelDensity = std::clamp(value, 0.5f, 1.0f); }
// This and the setters below cap by the record's own maxima, so the same request can end
// differently in two records: 3 stays 3 with a maximum of 3 but becomes 1 with a maximum of 1.
void QualityOptions::SetAmbientOcclusionLevel(uint32_t value) { aoLevel = std::min(value, maxLevels[kSsao]); }
void QualityOptions::SetBloomLevel(uint32_t value) { bloomLevel = std::min(value, maxLevels[kBloom]); }
void QualityOptions::SetEnvmapLevel(uint32_t value) { envmapLevel = std::min(value, maxLevels[kEnvmap]); }
void QualityOptions::SetMaterialLevel(uint32_t value) { materialLevel = std::min(value, maxLevels[kMaterials]); }
void QualityOptions::SetEnvironmentLevel(uint32_t value) {
  environmentLevel = std::min(value, maxLevels[kEnvironment]);
}
void QualityOptions::SetEffectsLevel(uint32_t value) { effectsLevel = std::min(value, maxLevels[kFx]); }
void QualityOptions::SetGalaxyMapLevel(uint32_t value) { galaxyMapLevel = std::min(value, maxLevels[kGalaxyMap]); }
