// PlanetTextureParams: the counted shader-parameter source through which a
// textured planet sphere gets its four generated textures, its camera basis
// and its sphere scale. Owners set the textures as generation delivers
// them and the view every frame; a material binding asks it to register its
// records and pushes only those whose version moved. DeferredRef::Release
// is the release rule of counted device objects held here and by the star
// and flare renderers: a last release off the device thread defers the
// deletion to the device's next begin-frame.
//
// Threads: the thread that owns the planet's render data (the count is a
// plain integer); texture counts are atomic.
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"
#include "src/core/o3d/deferred_ref.h"
#include "src/core/text/symbol.h"

class o3dDeviceObject;
class o3dTexture;

struct TextureParamRecord {
  o3dTexture* texture = nullptr;
  uint32_t version = 1;
  uint32_t reserved = 0;
  oSymbol name;
};

struct VectorParamRecord {
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t version = 1;
  uint32_t reserved = 0;
  oSymbol name;
};

// What a material binding offers a parameter source to register with.
class IMaterialParameterCollector {
 public:
  virtual void RegisterTexture(const TextureParamRecord* record) = 0;
  virtual void RegisterCameraVector(const VectorParamRecord* record) = 0;
  virtual void RegisterVector(const VectorParamRecord* record) = 0;

 protected:
  ~IMaterialParameterCollector() = default;
};

class PlanetTextureParams {
 public:
  PlanetTextureParams();
  PlanetTextureParams(const PlanetTextureParams&) = delete;
  PlanetTextureParams& operator=(const PlanetTextureParams&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  int32_t RefCount() const { return refs_; }

  void SetDiffuseTexture(o3dTexture* texture) { SetTexture(kDiffuse, texture); }
  void SetHeightTexture(o3dTexture* texture) { SetTexture(kHeight, texture); }
  void SetNormalTexture(o3dTexture* texture) { SetTexture(kNormal, texture); }
  void SetEmissiveTexture(o3dTexture* texture) { SetTexture(kEmissive, texture); }
  // v: the unit view direction (w free): "pCam" and the camera basis
  // right = v x (0, 1, 0), up = v x right, v, each normalised ((0, 0, 1) when
  // that is not finite).
  void SetView(const float v[4]);
  void SetSphereScale(const float v[4]);
  // The four textures (diffuse, height, normal, emissive), "pCam", then the
  // three basis rows and "pSphereScale".
  void Bind(IMaterialParameterCollector* collector) const;

  enum Slot : uint32_t { kDiffuse = 0, kHeight = 1, kNormal = 2, kEmissive = 3 };
  const TextureParamRecord& Texture(Slot slot) const { return textures_[slot]; }
  o3dTexture* Held(Slot slot) const { return held_[slot]; }
  const VectorParamRecord& Camera() const { return camera_; }
  const VectorParamRecord& Basis(uint32_t row) const { return basis_[row]; }
  const VectorParamRecord& SphereScale() const { return sphereScale_; }
  uint64_t Charged(Slot slot) const { return charges_[slot].Amount(); }

 private:
  ~PlanetTextureParams();
  void SetTexture(Slot slot, o3dTexture* texture);

  o3dTexture* held_[4] = {nullptr, nullptr, nullptr, nullptr};
  TextureParamRecord textures_[4];
  VectorParamRecord camera_;
  VectorParamRecord basis_[3];
  VectorParamRecord sphereScale_;
  int32_t refs_ = 1;
  MemoryCharge charges_[4];
};
