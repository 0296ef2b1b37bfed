// TiledLightBuffers: the light sink of the tiled light pass. The provider's
// point, spot and tube light records and the scene's directional lights are
// packed into per-kind GPU buffers laid out as the tile shader's structured
// buffers (point lights as two typed buffers of four floats). Buffers grow
// when a frame has more lights than they hold and are otherwise rewritten
// in place with a discarding lock. Shadowed spot lights are not handled.
//
// Threads: the thread recording the lighting node, with the device's
// immediate context free. Bad input: a failed buffer creation or lock leaves
// that kind with no lights for the frame; the directional upload always
// writes at least one entry.
#pragma once

#include <cstdint>

#include "engine/renderer/light_provider.h"

class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

class TiledLightBuffers final : public LightSink {
 public:
  struct Kind {
    o3dVertexBuffer* a = nullptr;
    o3dVertexBuffer* b = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
  };

  explicit TiledLightBuffers(o3dDevice* device);
  ~TiledLightBuffers() override;
  TiledLightBuffers(const TiledLightBuffers&) = delete;
  TiledLightBuffers& operator=(const TiledLightBuffers&) = delete;

  int32_t AddTubeLights(const void* records, uint32_t count) override;
  void AddShadowedSpotLights(SpotLightParamObject* const*, uint32_t) override {}
  int32_t AddSpotLights(const void* records, uint32_t count) override;
  int32_t AddPointLights(const void* records, uint32_t count) override;
  // A new frame: no point, spot or tube lights until the provider adds
  // some (a kind it adds nothing to must not keep the last frame's lights).
  void ClearCounts() { points_.count = spots_.count = tubes_.count = 0; }
  // The scene's directional lights, at least one entry (black when none).
  void UploadDirectionalLights(LightProvider* provider, void* scene);

  const Kind& Points() const { return points_; }
  const Kind& Spots() const { return spots_; }
  const Kind& Tubes() const { return tubes_; }
  const Kind& Directional() const { return directional_; }

 private:
  bool Grow(Kind* kind, uint32_t count, o3dVertexDeclaration* declarationA, o3dVertexDeclaration* declarationB);
  static void ReleaseKind(Kind* kind);

  o3dDevice* device_;
  Kind points_;
  Kind spots_;
  Kind tubes_;
  Kind directional_;
  o3dVertexDeclaration* spotA_ = nullptr;
  o3dVertexDeclaration* spotB_ = nullptr;
  o3dVertexDeclaration* tubeA_ = nullptr;
  o3dVertexDeclaration* tubeB_ = nullptr;
  o3dVertexDeclaration* directionalDeclaration_ = nullptr;
};
