// MapPassCore: what the map's stand-in passes (sprites, sky, lines,
// volumes) hold in common: a built-in effect with its parameters and its
// "Main" technique, the static shape drawn per instance (stream 0, one
// 16-byte corner per vertex) and the instance record layout (stream 1).
// Open makes all of them or none; Draw binds the shape, applies the effect
// and draws every uploaded record in one instanced draw.
//
// Threads: the thread that owns the device context. Bad input: without the
// effect or the device objects Open answers false and holds nothing.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class o3dDevice;
class o3dDeviceContext;
class o3dTexture;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dVertexElement;
struct o3dxEffectParam;

struct MapPassDesc {
  const char* effectName = nullptr;
  const char* const* paramNames = nullptr;
  uint32_t paramCount = 0;
  const o3dVertexElement* recordElements = nullptr;
  uint32_t recordElementCount = 0;
  int32_t recordStride = 0;
  const float (*corners)[4] = nullptr;
  uint32_t cornerCount = 0;
  const char* shapeName = nullptr;
};

class MapPassCore {
 public:
  static constexpr uint32_t kMostParams = 8;

  MapPassCore() = default;
  MapPassCore(const MapPassCore&) = delete;
  MapPassCore& operator=(const MapPassCore&) = delete;
  ~MapPassCore() { Close(); }

  bool Open(o3dDevice* device, o3dxEffectSystem* effects, const MapPassDesc& desc);
  void Close();
  bool IsOpen() const { return effect_ != nullptr; }

  // Copies count records of stride bytes into stream 1; false when the
  // context has no room for them.
  bool Upload(o3dDeviceContext* context, const void* records, uint32_t count, uint32_t stride) const;
  // Sets a value parameter (skipped when the effect lacks it or it names a
  // texture) or a texture parameter.
  void Put(uint32_t param, const void* bytes, uint32_t size) const;
  void PutTexture(uint32_t param, o3dTexture* texture) const;
  // Draws count instances of the shape's triangles; false when the effect
  // does not apply.
  bool Draw(o3dDeviceContext* context, uint32_t triangles, uint32_t count) const;

 private:
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kMostParams] = {};
  uint32_t paramCount_ = 0;
  int32_t technique_ = -1;
  o3dVertexDeclaration* shapeLayout_ = nullptr;
  o3dVertexDeclaration* recordLayout_ = nullptr;
  o3dVertexBuffer* shape_ = nullptr;
};

// The matrix's four rows as 16 floats, as the effects read it.
void StoreMatrix(const oMatrix44& m, float out[16]);
