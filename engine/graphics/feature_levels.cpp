/*
 * Turns level elements of the graphics configuration document into typed records.
 * ReadFeatureLevels drives the work: it makes a fresh record per child element, hands both to the
 * ReadLevel overload picked by the record's type, and moves the filled record into the vector. The
 * overloads look children up by name through the small Get helpers, which the type of the target
 * field selects, so a record's start values serve as the defaults. Limits are applied right after
 * a value is read, before the record is stored. Calls share nothing but constant name tables.
 */
#include "engine/graphics/feature_levels.h"

#include <algorithm>

#include "engine/graphics/graphics_setting_readers.h"
#include "src/core/xml/xml_document.h"

namespace gs = GraphicsSettings;

namespace {

// A child that is absent or does not convert keeps the field's value.
void Get(const XmlElement* level, const char* name, uint32_t& field) {
  // The read goes into a local, so the field stays untouched on failure whatever the reader leaves
  // in its output. The other numeric overloads follow the same pattern.
  uint32_t value = 0;
  if (gs::ReadSettingUInt(level, name, value)) field = value;
}
void Get(const XmlElement* level, const char* name, int32_t& field) {
  int32_t value = 0;
  if (gs::ReadSettingInt(level, name, value)) field = value;
}
void Get(const XmlElement* level, const char* name, float& field) {
  float value = 0.0f;
  if (gs::ReadSettingFloat(level, name, value)) field = value;
}
void Get(const XmlElement* level, const char* name, bool& field) {
  bool value = false;
  if (gs::ReadSettingBool(level, name, value)) field = value;
}
// Unlike the numeric overloads, this passes the field itself to the reader and ignores the result,
// so what the field holds after a failed read is decided by ReadSettingString.
void Get(const XmlElement* level, const char* name, oStringA& field) { gs::ReadSettingString(level, name, field); }
void GetRow(const XmlElement* level, const char* name, oVector4& row) {
  oVector4 value;
  // The row is replaced as a whole or not at all; the fourth lane is forced to 0, so nothing the
  // reader puts there reaches the matrix.
  if (gs::ReadSettingVector3(level, name, value)) row = oVector4(value.x(), value.y(), value.z(), 0.0f);
}
// An unsigned count kept within the signed field's range.
void GetCount(const XmlElement* level, const char* name, int32_t& field) {
  uint32_t value = 0;
  // The cut happens while the value is still unsigned. A text of 3000000000 becomes 2147483647;
  // cast first, it would turn into a negative count.
  if (gs::ReadSettingUInt(level, name, value)) field = static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
}
void GetName(const XmlElement* level, oStringA& name) { Get(level, "LocalisationName", name); }

}  // namespace

// A text's place in the table is the returned method, so the table must keep the order of
// BloomLevel::Method: "lowpasscount" matches at i = 1, which is kLowPassCount.
uint32_t BloomMethodOf(const oStringA& text) {
  static const char* const kMethods[] = {"HighPassCount", "LowPassCount", "Off"};
  // The bound is a literal, so a name added to the table also needs this number raised to be
  // found.
  for (uint32_t i = 0; i < 3; ++i) {
    if (oStringA::EqualsNoCase(text, oStringA(kMethods[i]))) return i;
  }
  return BloomLevel::kOff;
}

// The children of an SSAO level element.
void ReadSsaoSettings(const XmlElement* level, SSAOSettings& s) {
  // Each field's declared type picks the conversion here. The helpers take non-const references,
  // so changing a field between float, bool and integer in SSAOSettings silently changes how its
  // text is parsed, while a type without an overload does not compile.
  Get(level, "DepthThreshold", s.DepthThreshold);
  Get(level, "MinWorldFilterSize", s.MinWorldFilterSize);
  Get(level, "MaxWorldFilterSize", s.MaxWorldFilterSize);
  Get(level, "MinFilterSize", s.MinFilterSize);
  Get(level, "MaxFilterSize", s.MaxFilterSize);
  Get(level, "FilterAdjust", s.FilterAdjust);
  Get(level, "Scale", s.Scale);
  Get(level, "Offset", s.Offset);
  Get(level, "Curve", s.Curve);
  Get(level, "LumLerpScale", s.LumLerpScale);
  Get(level, "LumLerpOffset", s.LumLerpOffset);
  Get(level, "BackProjectLerp", s.BackProjectLerp);
  Get(level, "BackProjectDepthThreshold", s.BackProjectDepthThreshold);
  Get(level, "BackProjectSSAOThreshold", s.BackProjectSSAOThreshold);
  Get(level, "AttenuationAdjust", s.AttenuationAdjust);
  Get(level, "DistanceFadeStart", s.DistanceFadeStart);
  Get(level, "DistanceFadeEnd", s.DistanceFadeEnd);
  Get(level, "VignetteScale", s.VignetteScale);
  Get(level, "BilateralBlurXYSoftness", s.BilateralBlurXYSoftness);
  Get(level, "BilateralBlurDepthSoftness", s.BilateralBlurDepthSoftness);
  Get(level, "AffectDiffuse", s.AffectDiffuse);
  Get(level, "AffectSpecular", s.AffectSpecular);
  Get(level, "AlchemyBias", s.AlchemyBias);
  Get(level, "AlchemyIntensity", s.AlchemyIntensity);
  // These two fields are signed but are read as unsigned counts, hence GetCount and not Get, which
  // would choose the signed reader.
  GetCount(level, "NumBlurPasses", s.NumBlurPasses);
  GetCount(level, "MaxPrevFrames", s.MaxPrevFrames);
  Get(level, "Jitter", s.Jitter);
  Get(level, "AnimateJitter", s.AnimateJitter);
  Get(level, "RegularSamples", s.RegularSamples);
  Get(level, "BackProjection", s.BackProjection);
  Get(level, "ExtraSamples", s.ExtraSamples);
  Get(level, "ExtraBilateralBlurSamples", s.ExtraBilateralBlurSamples);
  Get(level, "GaussianBlur", s.GaussianBlur);
  Get(level, "BilateralBlur", s.BilateralBlur);
  Get(level, "Dilate", s.Dilate);
  Get(level, "JitterDepthSamples", s.JitterDepthSamples);
  Get(level, "UseAlchemyAO", s.UseAlchemyAO);
}

void ReadLevel(const XmlElement* level, BeamsLevel& out) {
  GetName(level, out.name);
  // The start value is true, so a level that does not mention beam lights has them on.
  Get(level, "EnableBeamLights", out.enableBeamLights);
}

void ReadLevel(const XmlElement* level, BloomLevel& out) {
  GetName(level, out.name);
  oStringA method;
  // The method is assigned in both cases, so an absent "Method" sets kOff even when the record
  // passed in held another method. The remaining fields keep what they had.
  out.method = gs::ReadSettingString(level, "Method", method) ? BloomMethodOf(method) : BloomLevel::kOff;
  Get(level, "MinThreshold", out.minThreshold);
  Get(level, "MaxThreshold", out.maxThreshold);
  static const char* const kWeights[5] = {"GlareWeight0", "GlareWeight1", "GlareWeight2", "GlareWeight3",
                                          "GlareWeight4"};
  // The digit in the name is the array slot. Weights are read independently, so a gap such as a
  // missing "GlareWeight2" leaves slot 2 at its start value and does not shift the later ones.
  for (uint32_t i = 0; i < 5; ++i) Get(level, kWeights[i], out.glareWeights[i]);
  Get(level, "GlareScale", out.glareScale);
  Get(level, "LumBasedThreshold", out.lumBasedThreshold);
}

void ReadLevel(const XmlElement* level, DamageDecalsLevel& out) {
  GetName(level, out.name);
  Get(level, "SingleDecalReceiversCount", out.singleDecalReceiversCount);
  Get(level, "TrailDecalReceiversCount", out.trailDecalReceiversCount);
  Get(level, "Enabled", out.enabled);
}

void ReadLevel(const XmlElement* level, DebrisLevel& out) {
  GetName(level, out.name);
  // The local starts at 0, below the minimum, so an absent "DebrisLimit" comes out as 100 through
  // the same clamp. For values that are present, 50 gives 100, 1200 stays and 8000 gives 5000.
  uint32_t limit = 0;
  Get(level, "DebrisLimit", limit);
  out.debrisLimit = std::clamp(limit, DebrisLevel::kMinimum, DebrisLevel::kMaximum);
}

void ReadLevel(const XmlElement* level, EnvmapLevel& out) {
  GetName(level, out.name);
  Get(level, "TextureSize", out.textureSize);
  Get(level, "NumMips", out.numMips);
}

void ReadLevel(const XmlElement* level, GuiColourLevel& out) {
  GetName(level, out.name);
  // Each row stands alone: one that is missing stays at zero in a fresh record, not at the
  // matching row of an identity matrix.
  GetRow(level, "MatrixRed", out.rows[0]);
  GetRow(level, "MatrixGreen", out.rows[1]);
  GetRow(level, "MatrixBlue", out.rows[2]);
}

void ReadLevel(const XmlElement* level, GalaxyBackgroundLevel& out) {
  GetName(level, out.name);
  Get(level, "TextureSize", out.textureSize);
}

void ReadLevel(const XmlElement* level, GalaxyMapLevel& out) {
  GetName(level, out.name);
  Get(level, "LowResNebulasCount", out.lowResNebulasCount);
  Get(level, "HighResNebulasCount", out.highResNebulasCount);
  Get(level, "HighResNebulaDimensions", out.highResNebulaDimensions);
  Get(level, "LowResNebulaDimensions", out.lowResNebulaDimensions);
  Get(level, "LowResSamplesCount", out.lowResSamplesCount);
  Get(level, "HighResSamplesCount", out.highResSamplesCount);
  Get(level, "MilkyWayInstancesCount", out.milkyWayInstancesCount);
  Get(level, "LocalDustBrightness", out.localDustBrightness);
  Get(level, "MilkywayInstancesBrightness", out.milkywayInstancesBrightness);
  Get(level, "MilkywayInstancesSize", out.milkywayInstancesSize);
  Get(level, "NebulasCount", out.nebulasCount);
  Get(level, "NebulasInBackgroundCount", out.nebulasInBackgroundCount);
}

void ReadLevel(const XmlElement* level, LensFlaresLevel& out) {
  GetName(level, out.name);
  // Flares start enabled with quality index 2, so an element with no children still describes a
  // working level, unlike the features whose "Enabled" starts false.
  Get(level, "Enabled", out.enabled);
  Get(level, "QualityIndex", out.qualityIndex);
  Get(level, "ImportanceThreshold", out.importanceThreshold);
}

void ReadLevel(const XmlElement* level, LightConesLevel& out) {
  GetName(level, out.name);
  Get(level, "Volumetric", out.volumetric);
  Get(level, "Enabled", out.enabled);
}

void ReadLevel(const XmlElement* level, MaterialsLevel& out) {
  GetName(level, out.name);
  Get(level, "MaterialQualityLevel", out.materialQualityLevel);
}

void ReadLevel(const XmlElement* level, ParticleEffectsLevel& out) {
  GetName(level, out.name);
  const XmlElement* allowed = gs::FindChild(level, "AllowedEffects");
  // Without the list element the vector stays as it came in, which is empty for a fresh record;
  // the result does not tell a missing list from one with no usable items.
  if (allowed == nullptr) return;
  for (uint32_t i = 0; i < allowed->Children().Count(); ++i) {
    const XmlElement* item = allowed->Children().At(i);
    if (!oStringA::EqualsNoCase(item->GetNameField(), oStringA("Item"))) continue;
    const oStringA& text = item->GetTextValue().AsString();
    // Items are appended in document order. Empty texts are skipped, while duplicates are kept.
    if (!text.IsEmpty()) out.allowedEffects.push_back(text);
  }
}

void ReadLevel(const XmlElement* level, PlanetsLevel& out) {
  GetName(level, out.name);
  Get(level, "TextureSize", out.textureSize);
  Get(level, "AtmosphereSteps", out.atmosphereSteps);
  Get(level, "CloudsEnabled", out.cloudsEnabled);
  Get(level, "WorkPerFrame", out.workPerFrame);
}

void ReadLevel(const XmlElement* level, SsaoLevel& out) {
  GetName(level, out.name);
  Get(level, "NumDownsamples", out.numDownsamples);
  Get(level, "Enabled", out.enabled);
  // The settings are children of the level element itself, not of a nested one, so their names
  // share one namespace with "NumDownsamples" and "Enabled".
  ReadSsaoSettings(level, out.settings);
}

void ReadLevel(const XmlElement* level, TrailsLevel& out) {
  GetName(level, out.name);
  Get(level, "EnableStarTrails", out.enableStarTrails);
  Get(level, "EnableEngineTrails", out.enableEngineTrails);
  Get(level, "EnableWeaponTrails", out.enableWeaponTrails);
  Get(level, "EnableHyperspaceTrails", out.enableHyperspaceTrails);
  Get(level, "LifetimeMultiplier", out.lifetimeMultiplier);
  Get(level, "RayMarchSteps", out.rayMarchSteps);
  // "Level_0", "Level_1", ... up to the first that is missing.
  for (uint32_t n = 0;; ++n) {
    // The missing name is the loop's sole exit, so numbering must have no gaps: with "Level_0",
    // "Level_1" and "Level_3" present, two entries are read and "Level_3" is ignored.
    const oStringA name = oStringA::FromFormat("Level_%u", n);
    const XmlElement* child = gs::FindChild(level, name.Text());
    if (child == nullptr) break;
    TrailDistanceLevel entry;
    Get(child, "Distance", entry.distance);
    // Zero and negative distances are raised to 0.0001, so they do not reach the list. An entry
    // without "Distance" keeps its start value, the largest float.
    if (entry.distance < TrailDistanceLevel::kMinimumDistance) entry.distance = TrailDistanceLevel::kMinimumDistance;
    // Starting at 0 makes an absent rate end at the minimum of 2 after the clamp; likewise 1
    // becomes 2 and 30 becomes 20.
    int32_t rate = 0;
    Get(child, "UpdateRateRcp", rate);
    entry.updateRateRcp = std::clamp(rate, TrailDistanceLevel::kMinimumRate, TrailDistanceLevel::kMaximumRate);
    // Entries follow the numbering, not the distance; nothing here sorts them.
    out.distances.push_back(entry);
  }
}

void ReadCompositeItems(const XmlElement* level, std::vector<CompositeItemText>& out) {
  // A null level leaves the caller's vector unchanged. Items are appended without clearing first,
  // so a caller that reuses a vector must empty it, in contrast to ReadFeatureLevels.
  if (level == nullptr) return;
  for (uint32_t i = 0; i < level->Children().Count(); ++i) {
    const XmlElement* item = level->Children().At(i);
    if (!oStringA::EqualsNoCase(item->GetNameField(), oStringA("Item"))) continue;
    CompositeItemText entry;
    Get(item, "Feature", entry.feature);
    Get(item, "QualitySetting", entry.qualitySetting);
    // An item is pushed even if its children are missing; it then carries the start values, with
    // quality setting 0.
    out.push_back(entry);
  }
}

template <class Level>
void ReadFeatureLevels(const XmlElement* feature, std::vector<Level>& levels) {
  // Clearing comes before the null test, so a missing feature element yields an empty list and not
  // the levels of an earlier read.
  levels.clear();
  if (feature != nullptr) {
    for (uint32_t i = 0; i < feature->Children().Count(); ++i) {
      // A new record per child keeps settings from leaking from one level into the next. No child
      // is skipped, so a level's index in the vector equals its element's position.
      Level level;
      ReadLevel(feature->Children().At(i), level);
      levels.push_back(std::move(level));
    }
  }
  // Asks the vector to give back capacity left over from growth or from a longer earlier list.
  levels.shrink_to_fit();
}

// The template's body is visible in this source file alone, so other sources link against these
// instantiations. A new level type needs a ReadLevel overload and a line here, or its callers fail
// to link.
template void ReadFeatureLevels(const XmlElement*, std::vector<BeamsLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<BloomLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<DamageDecalsLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<DebrisLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<EnvmapLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<GuiColourLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<GalaxyBackgroundLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<GalaxyMapLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<LensFlaresLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<LightConesLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<MaterialsLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<ParticleEffectsLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<PlanetsLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<SsaoLevel>&);
template void ReadFeatureLevels(const XmlElement*, std::vector<TrailsLevel>&);
