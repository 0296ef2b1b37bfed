// RingParticleBox: one of the two boxes of tiny sprite quads (ring
// particles) that a planetary ring keeps around the camera in flight. Each
// quad has a random centre inside the box, a random cell of a 2 x 2 corner
// of the particle atlas and a random value; its four vertices carry the
// centre nudged by the corner's signs ("posnudge", four half floats) and
// the cell's corner ("texcoord", four half floats, the last two 0).
//
// Device thread. Bad input: a failed creation or lock leaves the box
// unbuilt; the next Build writes it again into the buffers it has.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

class RingParticleBox {
 public:
  // Half extents 55000 in every axis; the quad count (x/1000)(y/1000)
  // (z/1000) x density, formed in double and truncated, is kept when the
  // extents change later.
  explicit RingParticleBox(float density);
  ~RingParticleBox();
  RingParticleBox(const RingParticleBox&) = delete;
  RingParticleBox& operator=(const RingParticleBox&) = delete;

  static constexpr float kFirstDensity = 0.04f;
  static constexpr float kSecondDensity = 0.028f;
  static constexpr float kHalfExtent = 55000.0f;
  // The most quads 16-bit indices reach; a larger box is never built.
  static constexpr uint32_t kMaxQuads = 16384;

  void SetExtents(oVector4 halfExtents, uint32_t classIndex) {
    halfExtents_ = halfExtents;
    classIndex_ = classIndex;
  }
  // Makes the missing declaration and buffers (4 vertices and 6 16-bit
  // indices a quad) and writes a random quad field through them; true, and
  // built, only when both locks succeeded. A failed box keeps its buffers
  // and is written again at the next call.
  bool Build(o3dDevice* device);

  uint32_t QuadCount() const { return quads_; }
  uint32_t ClassIndex() const { return classIndex_; }
  oVector4 HalfExtents() const { return halfExtents_; }
  bool IsBuilt() const { return built_; }
  float BoundingRadius() const { return boundingRadius_; }
  o3dVertexBuffer* VertexBuffer() const { return vertexBuffer_; }
  o3dIndexBuffer* IndexBuffer() const { return indexBuffer_; }
  o3dVertexDeclaration* Declaration() const { return declaration_; }

 private:
  oVector4 halfExtents_;
  uint32_t quads_;
  uint32_t classIndex_ = 0;
  bool built_ = false;
  o3dVertexBuffer* vertexBuffer_ = nullptr;
  o3dIndexBuffer* indexBuffer_ = nullptr;
  o3dVertexDeclaration* declaration_ = nullptr;
  float boundingRadius_ = 0.0f;
};
