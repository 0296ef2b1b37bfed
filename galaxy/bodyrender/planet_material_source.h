// PlanetMaterialSource: the material parameter source through which a
// planet's material binding gets the values of its PlanetTextureParams.
// At construction it takes a use of the parameters and asks them to
// register their records (Bind); for each it owns a value record of the
// binding's own kind under the same name: the four textures as reference
// values, "pCam", the three camera basis rows and "pSphereScale" as
// four-float vectors. Refresh copies every record whose version moved since
// the last copy (so a sync after it pushes exactly the values that
// changed); Contribute adds the owned records to every parameter set of the
// binding.
//
// The owned records are counted by the binding's sets: the source must
// outlive every binding it is attached to (the owner releases the binding
// first).
//
// Threads: the thread that owns the planet's render data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "galaxy/bodytextures/planet_texture_params.h"

class PlanetMaterialSource final : public MaterialParameterSource {
 public:
  // A null source gives a source without records.
  explicit PlanetMaterialSource(PlanetTextureParams* params);
  ~PlanetMaterialSource() override;
  PlanetMaterialSource(const PlanetMaterialSource&) = delete;
  PlanetMaterialSource& operator=(const PlanetMaterialSource&) = delete;

  // Copies what moved; answers the number of records copied.
  uint32_t Refresh();
  void Contribute(MaterialParamBindings& parameters) override;

  PlanetTextureParams* Params() const { return params_; }
  // In registration order: diffuse, height, normal, emissive.
  uint32_t TextureCount() const { return static_cast<uint32_t>(textures_.size()); }
  const ReferenceParamValue& Texture(uint32_t i) const { return *textures_[i].own; }
  // In registration order: "pCam", the three basis rows, "pSphereScale".
  uint32_t VectorCount() const { return static_cast<uint32_t>(vectors_.size()); }
  const VectorParamValueA& Vector(uint32_t i) const { return *vectors_[i].own; }

 private:
  class Collector;
  struct TextureLink {
    const TextureParamRecord* from;
    uint32_t copied;
    std::unique_ptr<ReferenceParamValue> own;
  };
  struct VectorLink {
    const VectorParamRecord* from;
    uint32_t copied;
    std::unique_ptr<VectorParamValueA> own;
  };

  PlanetTextureParams* params_;
  std::vector<TextureLink> textures_;
  std::vector<VectorLink> vectors_;
};
