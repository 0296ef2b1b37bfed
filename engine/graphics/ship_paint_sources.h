// The parameter sources that carry a ship's livery into its materials: the
// first and second paint layers (a colour-keyed paint mask with one base
// colour and one set of specular scales per key channel, plus the decal key
// colours) and the two decal sets of three slots each. Every value starts
// at its default with version 1; writes follow the compare-before-store
// rule of the parameter values, so a set pushes only what changed.
//
// Threads: the values are written and added to sets on the thread that
// runs the owning ship component.
// Bad input: a decal slot of 3 or more is ignored.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "src/core/text/string.h"

class o3dTexture;

// A paint job as its item data describes it.
struct PaintJobDefinition {
  struct PaintKey {
    float baseColour[3] = {};
    float specularScales[2] = {};
    uint8_t specularFlag = 0;
    uint8_t distanceField = 0;
    uint8_t sharpen = 0;
  };
  struct BackgroundKey {
    float baseColour[3] = {};
    float specularScales[2] = {};
    uint8_t flag = 0;
  };
  struct DecalKey {
    float baseColour[4] = {};
    float specularScales[2] = {};
    uint8_t flag = 0;
  };
  oStringA textureName;
  PaintKey keys[3];  // red, green, blue
  BackgroundKey background;
  DecalKey decalKeys[4];  // red, green, blue, background
};

// A decal as its item data describes it; a flag is set when its value is
// greater than 0.
struct DecalDefinition {
  oStringA textureName;
  float distanceField[3] = {};
  uint32_t further = 0;
  float sharpen[3] = {};
  float alpha = 0.0f;
};

// How the owner turns a definition's texture name into a loaded texture:
// null when the name refers to nothing loaded.
class PaintTextureLookup {
 public:
  virtual o3dTexture* LoadedTexture(const oStringA& name) = 0;

 protected:
  ~PaintTextureLookup() = default;
};

// The first paint layer.
class PaintKeyParams : public MaterialParameterSource {
 public:
  PaintKeyParams() : PaintKeyParams("", "pPaintColourTexture") {}

  // Writes the job's texture (the owner's default texture when the job's
  // name refers to nothing loaded; unchanged when there is neither), key
  // colours, specular scales and switches.
  void Apply(const PaintJobDefinition& job, PaintTextureLookup* textures, o3dTexture* defaultTexture);
  void Contribute(MaterialParamBindings& parameters) override;

  // The base colour (b = false) or specular scales (b = true) of paint
  // key k (0-3: red, green, blue, background).
  VectorParamValueB& PaintValue(uint32_t k, bool specular) { return *paint_[k * 2 + (specular ? 1 : 0)]; }
  VectorParamValueA& UseDistanceField() { return *useDistanceField_; }
  VectorParamValueB& UseSharpening() { return *useSharpening_; }
  VectorParamValueA& DecalBaseColour(uint32_t k) { return *decalBase_[k]; }
  VectorParamValueB& DecalSpecularScales(uint32_t k) { return *decalSpecular_[k]; }
  ReferenceParamValue& ColourTexture() { return *texture_; }

 protected:
  PaintKeyParams(const char* suffix, const char* textureName);

 private:
  std::unique_ptr<VectorParamValueB> paint_[8];
  std::unique_ptr<VectorParamValueA> useDistanceField_;
  std::unique_ptr<VectorParamValueB> useSharpening_;
  std::unique_ptr<VectorParamValueA> decalBase_[4];
  std::unique_ptr<VectorParamValueB> decalSpecular_[4];
  std::unique_ptr<ReferenceParamValue> texture_;
};

// The second paint layer, shown beyond the blend plane while a paint
// change sweeps over the ship; the only source that turns the paint blend
// on.
class PaintKeyBlendParams final : public PaintKeyParams {
 public:
  PaintKeyBlendParams();
  void Contribute(MaterialParamBindings& parameters) override;
  // The world-space plane that separates the two layers.
  VectorParamValueA& BlendPlane() { return blendPlane_; }

 private:
  VectorParamValueA blendPlane_;
};

// Three decal slots of one decal set.
class DecalSlotParams : public MaterialParameterSource {
 public:
  static constexpr uint32_t kSlots = 3;
  DecalSlotParams() : DecalSlotParams(0) {}

  // Writes the decal into slot i: its texture and alpha when the texture
  // is loaded, else the default texture and alpha 0; then the switches.
  void Apply(uint32_t slot, const DecalDefinition& decal, PaintTextureLookup* textures, o3dTexture* defaultTexture);
  // Slot i shows nothing: alpha 0, distance fields on, sharpening off, the
  // default texture.
  void Clear(uint32_t slot, o3dTexture* defaultTexture);
  void Contribute(MaterialParamBindings& parameters) override;

  uint32_t SetIndex() const { return set_; }
  ReferenceParamValue& ColourTexture(uint32_t slot) { return *textures_[slot]; }
  VectorParamValueA& UseDistanceField(uint32_t slot) { return *distanceFields_[slot]; }
  VectorParamValueB& UseSharpen(uint32_t slot) { return *sharpen_[slot]; }
  FloatParamValue& Alpha(uint32_t slot) { return *alphas_[slot]; }

 protected:
  explicit DecalSlotParams(uint32_t set);
  void ContributeSlots(MaterialParamBindings& parameters);

 private:
  uint32_t set_;
  std::unique_ptr<ReferenceParamValue> textures_[kSlots];
  std::unique_ptr<VectorParamValueA> distanceFields_[kSlots];
  std::unique_ptr<VectorParamValueB> sharpen_[kSlots];
  std::unique_ptr<FloatParamValue> alphas_[kSlots];
};

// The second decal set, faded in over the first by the blend factor.
class DecalBlendParams final : public DecalSlotParams {
 public:
  DecalBlendParams();
  void Contribute(MaterialParamBindings& parameters) override;
  FloatParamValue& BlendFactor() { return blendFactor_; }
  BoolParamValue& BlendDistanceFields() { return blendDistanceFields_; }

 private:
  FloatParamValue blendFactor_;
  BoolParamValue blendDistanceFields_;
};
