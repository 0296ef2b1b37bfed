/*
 * Turns paint jobs and decals into named material parameter values. The constructors make every
 * value with its name and default, Apply and Clear write new contents into those same objects, and
 * Contribute passes the bindings raw pointers to them while the source keeps ownership. The values
 * are not reallocated after construction, so their addresses hold for the source's lifetime. The
 * second paint layer and second decal set reuse the base classes under different names and add
 * their blend values and switches.
 */
#include "engine/graphics/ship_paint_sources.h"

#include <cstdio>
#include <string>

namespace ship_paint_sources {
namespace {

// PaintValue relies on this order: base colours at even places, specular scales at odd ones.
// Green's specular scales are at 1 * 2 + 1 = 3.
constexpr const char* kPaintNames[8] = {
    "pPaintRedKey_BaseColour",       "pPaintRedKey_SpecularScales",     "pPaintGreenKey_BaseColour",
    "pPaintGreenKey_SpecularScales", "pPaintBlueKey_BaseColour",        "pPaintBlueKey_SpecularScales",
    "pPaintBackground_BaseColour",   "pPaintBackground_SpecularScales",
};
constexpr const char* kDecalKeyNames[4] = {"pDecalRedKey", "pDecalGreenKey", "pDecalBlueKey", "pDecalBackground"};

MaterialParamVector Splat(float v) { return MaterialParamVector{{v, v, v, v}}; }
float Flag(bool on) { return on ? 1.0f : 0.0f; }

// Writes the fields directly instead of through Change, so the version is 1 even when the starting
// value equals what the object already held.
template <typename Value, typename V>
std::unique_ptr<Value> MakeValue(const std::string& name, const V& v) {
  auto made = std::make_unique<Value>(name.c_str());
  made->value = v;
  made->header.version = 1;
  return made;
}

// The same start for values held as plain members instead of through a pointer.
template <typename Value, typename V>
void StartValue(Value& value, const V& v) {
  value.value = v;
  value.header.version = 1;
}

}  // namespace
}  // namespace ship_paint_sources

// The suffix goes at the end of every name but the texture's, which is passed whole because its
// digit sits in the middle ("pPaintColour2Texture").
PaintKeyParams::PaintKeyParams(const char* suffix, const char* textureName) {
  using namespace ship_paint_sources;
  const std::string s = suffix;
  // Even entries, the base colours, start at mid grey 0.5; the specular scales start at 0.
  for (uint32_t i = 0; i < 8; ++i)
    paint_[i] = MakeValue<VectorParamValueB>(kPaintNames[i] + s, Splat(i % 2 == 0 ? 0.5f : 0.0f));
  useDistanceField_ = MakeValue<VectorParamValueA>("pPaintUseDistanceField" + s, Splat(0.0f));
  useSharpening_ = MakeValue<VectorParamValueB>("pPaintUseSharpening" + s, Splat(0.0f));
  for (uint32_t k = 0; k < 4; ++k) {
    decalBase_[k] = MakeValue<VectorParamValueA>(std::string(kDecalKeyNames[k]) + "_BaseColour" + s, Splat(0.5f));
    decalSpecular_[k] =
        MakeValue<VectorParamValueB>(std::string(kDecalKeyNames[k]) + "_SpecularScales" + s, Splat(0.0f));
  }
  texture_ = MakeValue<ReferenceParamValue>(textureName, nullptr);
}

void PaintKeyParams::Apply(const PaintJobDefinition& job, PaintTextureLookup* textures, o3dTexture* defaultTexture) {
  using ship_paint_sources::Flag;
  o3dTexture* texture = textures != nullptr ? textures->LoadedTexture(job.textureName) : nullptr;
  if (texture == nullptr) texture = defaultTexture;
  if (texture != nullptr) texture_->Change(texture);
  for (uint32_t k = 0; k < 4; ++k) {
    // The job keeps only three entries in keys, so k = 3 must read the separate background struct.
    const float* c = k < 3 ? job.keys[k].baseColour : job.background.baseColour;
    const float* s = k < 3 ? job.keys[k].specularScales : job.background.specularScales;
    const uint8_t flag = k < 3 ? job.keys[k].specularFlag : job.background.flag;
    PaintValue(k, false).ChangeXyz(MaterialParamVector{{c[0], c[1], c[2], 0.0f}});
    PaintValue(k, true).ChangeXyz(MaterialParamVector{{s[0], s[1], Flag(flag != 0), 0.0f}});
  }
  const PaintJobDefinition::PaintKey* key = job.keys;
  // Each component is on when its own key uses a distance field or the key before it sharpens; the
  // fourth has only blue's sharpening to follow. With only green's sharpen set, this gives (0, 0,
  // 1, 0) and the sharpening value below (0, 1, 0).
  useDistanceField_->Change(
      MaterialParamVector{{Flag(key[0].distanceField != 0), Flag(key[1].distanceField != 0 || key[0].sharpen != 0),
                           Flag(key[2].distanceField != 0 || key[1].sharpen != 0), Flag(key[2].sharpen != 0)}});
  useSharpening_->ChangeXyz(
      MaterialParamVector{{Flag(key[0].sharpen != 0), Flag(key[1].sharpen != 0), Flag(key[2].sharpen != 0), 0.0f}});
  for (uint32_t k = 0; k < 4; ++k) {
    const PaintJobDefinition::DecalKey& d = job.decalKeys[k];
    // A decal key's base colour has a fourth component that must be carried too, unlike the paint
    // keys' three.
    decalBase_[k]->Change(MaterialParamVector{{d.baseColour[0], d.baseColour[1], d.baseColour[2], d.baseColour[3]}});
    decalSpecular_[k]->ChangeXyz(
        MaterialParamVector{{d.specularScales[0], d.specularScales[1], Flag(d.flag != 0), 0.0f}});
  }
}

// Everything is added whether or not Apply has run; until then the materials get the constructor's
// defaults. The A and B calls must match each value's type.
void PaintKeyParams::Contribute(MaterialParamBindings& parameters) {
  for (auto& v : paint_) parameters.AddVectorParamBToAll(v.get());
  parameters.AddVectorParamAToAll(useDistanceField_.get());
  parameters.AddVectorParamBToAll(useSharpening_.get());
  for (uint32_t k = 0; k < 4; ++k) {
    parameters.AddVectorParamAToAll(decalBase_[k].get());
    parameters.AddVectorParamBToAll(decalSpecular_[k].get());
  }
  parameters.AddTextureToAll(texture_.get());
}

// The suffix keeps the two layers apart in one set of bindings: "pPaintRedKey_BaseColour2" beside
// "pPaintRedKey_BaseColour".
PaintKeyBlendParams::PaintKeyBlendParams()
    : PaintKeyParams("2", "pPaintColour2Texture"), blendPlane_("pPaintBlendPlaneWS") {
  ship_paint_sources::StartValue(blendPlane_, MaterialParamVector{{1.0f, 0.0f, 0.0f, 0.0f}});
}

void PaintKeyBlendParams::Contribute(MaterialParamBindings& parameters) {
  PaintKeyParams::Contribute(parameters);
  parameters.AddVectorParamAToAll(&blendPlane_);
  parameters.AddSwitchToAll("pPaintBlendActive", true);
}

// Names carry the slot first and the set last: slot 2 of set 1 gives "pDecal2Colour1Texture" and
// "pDecal2Alpha1". Alpha starts at 0, so a slot stays hidden until a decal is applied.
DecalSlotParams::DecalSlotParams(uint32_t set) : set_(set) {
  using namespace ship_paint_sources;
  char name[64];
  for (uint32_t i = 0; i < kSlots; ++i) {
    std::snprintf(name, sizeof(name), "pDecal%dColour%dTexture", static_cast<int>(i), static_cast<int>(set));
    textures_[i] = MakeValue<ReferenceParamValue>(name, nullptr);
    std::snprintf(name, sizeof(name), "pDecal%dUseDistanceField%d", static_cast<int>(i), static_cast<int>(set));
    distanceFields_[i] = MakeValue<VectorParamValueA>(name, Splat(1.0f));
    std::snprintf(name, sizeof(name), "pDecal%dUseSharpen%d", static_cast<int>(i), static_cast<int>(set));
    sharpen_[i] = MakeValue<VectorParamValueB>(name, Splat(0.0f));
    std::snprintf(name, sizeof(name), "pDecal%dAlpha%d", static_cast<int>(i), static_cast<int>(set));
    alphas_[i] = MakeValue<FloatParamValue>(name, 0.0f);
  }
}

void DecalSlotParams::Apply(uint32_t slot, const DecalDefinition& decal, PaintTextureLookup* textures,
                            o3dTexture* defaultTexture) {
  using ship_paint_sources::Flag;
  if (slot >= kSlots) return;
  o3dTexture* texture = textures != nullptr ? textures->LoadedTexture(decal.textureName) : nullptr;
  if (texture != nullptr) {
    textures_[slot]->Change(texture);
    alphas_[slot]->Change(decal.alpha);
  } else {
    // The decal's own alpha is dropped here so that the default texture does not show. A null
    // default is passed on as it is, whereas PaintKeyParams then keeps its old texture.
    textures_[slot]->Change(defaultTexture);
    alphas_[slot]->Change(0.0f);
  }
  // Zero, negative and NaN values all count as off.
  const bool d0 = decal.distanceField[0] > 0.0f, d1 = decal.distanceField[1] > 0.0f, d2 = decal.distanceField[2] > 0.0f;
  const bool s0 = decal.sharpen[0] > 0.0f, s1 = decal.sharpen[1] > 0.0f, s2 = decal.sharpen[2] > 0.0f;
  // Packed as for the paint keys: with only s0 set, the distance fields are (0, 1, 0, 0) and the
  // sharpening is (1, 0, 0).
  distanceFields_[slot]->Change(MaterialParamVector{{Flag(d0), Flag(d1 || s0), Flag(d2 || s1), Flag(s2)}});
  sharpen_[slot]->ChangeXyz(MaterialParamVector{{Flag(s0), Flag(s1), Flag(s2), 0.0f}});
}

// Puts back the constructor's defaults, apart from the texture, which becomes the caller's
// default.
void DecalSlotParams::Clear(uint32_t slot, o3dTexture* defaultTexture) {
  if (slot >= kSlots) return;
  alphas_[slot]->Change(0.0f);
  distanceFields_[slot]->Change(ship_paint_sources::Splat(1.0f));
  sharpen_[slot]->ChangeXyz(ship_paint_sources::Splat(0.0f));
  textures_[slot]->Change(defaultTexture);
}

// Kept apart from Contribute so that both decal sets can add their slots under their own setting
// of the blend switch.
void DecalSlotParams::ContributeSlots(MaterialParamBindings& parameters) {
  for (uint32_t i = 0; i < kSlots; ++i) {
    parameters.AddTextureToAll(textures_[i].get());
    parameters.AddVectorParamAToAll(distanceFields_[i].get());
    parameters.AddVectorParamBToAll(sharpen_[i].get());
    parameters.AddScalarToAll(alphas_[i].get());
  }
}

void DecalSlotParams::Contribute(MaterialParamBindings& parameters) {
  parameters.AddSwitchToAll("pDecalBlendActive", false);
  ContributeSlots(parameters);
}

DecalBlendParams::DecalBlendParams()
    : DecalSlotParams(1), blendFactor_("pDecalBlendFactor"), blendDistanceFields_("pDecalBlendDistanceFields") {
  ship_paint_sources::StartValue(blendFactor_, 0.0f);
  ship_paint_sources::StartValue(blendDistanceFields_, 0u);
}

// Calls ContributeSlots and not the base Contribute, which would also add "pDecalBlendActive" as
// false.
void DecalBlendParams::Contribute(MaterialParamBindings& parameters) {
  parameters.AddSwitchToAll("pDecalBlendActive", true);
  parameters.AddScalarToAll(&blendFactor_);
  parameters.AddByteFlagToAll(&blendDistanceFields_);
  ContributeSlots(parameters);
}
