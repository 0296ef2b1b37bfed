// Screen quads shared by the pipeline's render nodes: the unit quad (a
// vertex layout of "POSITION" and "TEXCOORD" on stream 1, four vertices of
// 20 bytes, six 16-bit indices), the vertex layout of instanced quads on
// stream 2 ("POSITIONSCALE", "PACKEDROTATION", "TEXSCALEOFFSET") and a
// field of sprites at random places (two triangles a sprite). Their
// owners create them lazily and release them when asked; every object is
// charged to video-memory accounting.
//
// Threads: the RunLoop thread (the device thread). Bad input: an object the
// device cannot make leaves its slot empty after the previous objects were
// released (the creation answers false).
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"

class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

struct UnitQuadVertex {
  float position[3];
  float uv[2];
};
static_assert(sizeof(UnitQuadVertex) == 20, "the unit quad's vertex is 20 bytes");

// (1, -1, 0; 0, 1), (1, 1, 0; 0, 0), (-1, 1, 0; 1, 0), (-1, -1, 0; 1, 1):
// the texture is mirrored left to right against the quad's x axis.
extern const UnitQuadVertex kUnitQuadVertices[4];
extern const uint16_t kUnitQuadIndices[6];  // 0, 1, 3, 3, 1, 2

struct UnitQuadBuffers {
  UnitQuadBuffers() = default;
  ~UnitQuadBuffers() { Release(); }
  UnitQuadBuffers(const UnitQuadBuffers&) = delete;
  UnitQuadBuffers& operator=(const UnitQuadBuffers&) = delete;
  // Releases the three objects and clears their charges.
  void Release();

  o3dVertexDeclaration* layout = nullptr;
  o3dVertexBuffer* vertices = nullptr;
  o3dIndexBuffer* indices = nullptr;
  MemoryCharge layoutCharge;
  MemoryCharge vertexCharge;
  MemoryCharge indexCharge;
};
bool CreateUnitQuadBuffers(UnitQuadBuffers* quad, o3dDevice* device);

struct InstanceQuadLayout {
  static constexpr uint32_t kElements = 3;
  InstanceQuadLayout() = default;
  ~InstanceQuadLayout() { Release(); }
  InstanceQuadLayout(const InstanceQuadLayout&) = delete;
  InstanceQuadLayout& operator=(const InstanceQuadLayout&) = delete;
  void Release();

  o3dVertexDeclaration* layout = nullptr;
  MemoryCharge perItemCharge;
};
bool CreateInstanceQuadLayout(InstanceQuadLayout* quad, o3dDevice* device);

// A field of `count` sprites: six vertices a sprite, each 36 bytes (the
// sprite's centre as four half floats, the up vector (0, 1, 0) as three
// floats, the corner's (x, y, u, v) as four floats), the centres drawn
// uniformly inside the cube from (-1000, -1000, -1000) to (1000, 1000,
// 1000) with the global random generator.
struct SpriteVertex {
  uint16_t centre[4];
  float up[3];
  float corner[4];
};
static_assert(sizeof(SpriteVertex) == 36, "a sprite vertex is 36 bytes");

struct SpriteField {
  static constexpr uint32_t kVerticesPerSprite = 6;
  static constexpr uint16_t kBufferUsage = 32;
  static constexpr float kExtent = 1000.0f;
  // The six corners of a sprite's two triangles: (x, y, u, v).
  static const float kCorners[kVerticesPerSprite][4];

  SpriteField() = default;
  ~SpriteField() { Release(); }
  SpriteField(const SpriteField&) = delete;
  SpriteField& operator=(const SpriteField&) = delete;
  void Release();

  o3dVertexDeclaration* layout = nullptr;
  o3dVertexBuffer* vertices = nullptr;
  MemoryCharge vertexCharge;
  uint32_t vertexCount = 0;  // written so far
  bool ready = false;
};
// Releases what the field holds, then makes its (dynamic) buffer and fills
// it; a buffer that cannot be made or locked leaves the field not ready.
bool CreateSpriteField(SpriteField* field, o3dDevice* device, uint32_t count);
// The six vertices of each of `count` sprites; the number written.
uint32_t FillSpriteVertices(SpriteVertex* out, uint32_t count);
