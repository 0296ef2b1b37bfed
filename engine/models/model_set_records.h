// The records of a first-format model set as they lie in the resource
// arena once its loader has fixed them up: the 24-byte set header (the
// item data of a "model-set" resource), and in the main data block the
// name handles, 44-byte buffer descriptors, 96-byte model records (each the
// item data of its "model" resource) and every model's arrays: name list,
// per-name bytes, 28-byte meshes, 4-byte mesh links, 32-byte draw items, a
// skeleton definition, a physics description and a collision mesh list.
// All little-endian; every pointer is a 32-bit arena slot (Ptr32); GPU
// buffers are named through outside-object cells.
//
// Plain data: read on any thread once published; the loader writes them
// only while it fixes the set up and while one of its buffers loads or
// unloads (the buffer pointers of the descriptor, its meshes and items).
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

class o3dIndexBuffer;
class o3dStreamBuffer;
class o3dVertexBuffer;
class omModelPhysicsDescription;
class omModelSkeleton;
struct ModelRecord;
struct ModelSetBuffer;

struct ModelSetHeader {
  uint16_t unused0;               // 0
  uint16_t bufferCount;           // 2
  uint16_t modelCount;            // 4
  uint16_t nameCount;             // 6
  uint16_t unused8;               // 8
  uint16_t unused10;              // 10
  Ptr32<uint8_t> main;            // 12: the main data block
  Ptr32<ModelSetBuffer> buffers;  // 16
  Ptr32<ModelRecord> models;      // 20

  ModelSetBuffer* Buffer(uint32_t index) const;
  ModelRecord* Model(uint32_t index) const;
  // The name's symbol handle (0 past the table or before the fix-up).
  uint16_t Symbol(uint32_t nameIndex) const;
};
static_assert(sizeof(ModelSetHeader) == 24);

struct ModelSetBuffer {
  static constexpr uint16_t kIndexUsage = 0x1;
  static constexpr uint16_t kVertexUsage = 0x2;
  static constexpr uint16_t kLoaded = 0x8000;

  uint32_t cpuBytes;                                 // 0
  Ptr32<uint8_t> cpu;                                // 4
  uint32_t indexBytes;                               // 8
  uint32_t unused12;                                 // 12
  Ptr32<OutsideCell<o3dIndexBuffer>> indexBuffer;    // 16
  Ptr32<OutsideCell<o3dStreamBuffer>> extraBuffer;   // 20: never made by the loader
  uint32_t unused24;                                 // 24
  uint32_t vertexBytes;                              // 28
  Ptr32<OutsideCell<o3dVertexBuffer>> vertexBuffer;  // 32
  uint32_t unused36;                                 // 36
  uint16_t flags;                                    // 40
  uint16_t reserved;                                 // 42

  o3dIndexBuffer* IndexBuffer() const {
    const OutsideCell<o3dIndexBuffer>* c = indexBuffer.Get();
    return c != nullptr ? c->object : nullptr;
  }
  o3dVertexBuffer* VertexBuffer() const {
    const OutsideCell<o3dVertexBuffer>* c = vertexBuffer.Get();
    return c != nullptr ? c->object : nullptr;
  }
};
static_assert(sizeof(ModelSetBuffer) == 44);

struct ModelMesh {
  Ptr32<ModelSetBuffer> buffer;  // 0: while that buffer is loaded
  uint16_t bufferIndex;          // 4
  uint8_t unused6[14];           // 6
  uint16_t firstLink;            // 20
  uint16_t endLink;              // 22
  uint32_t unused24;             // 24
};
static_assert(sizeof(ModelMesh) == 28);

struct ModelMeshLink {
  uint16_t parameterSlot;
  uint16_t drawItem;
};
static_assert(sizeof(ModelMeshLink) == 4);

struct ModelDrawItem {
  static constexpr uint32_t kVertexFormats = 18;

  Ptr32<ModelSetBuffer> buffer;  // 0: while that buffer is loaded
  uint32_t indexCount;           // 4
  uint32_t vertexCount;          // 8
  uint32_t firstIndexOffset;     // 12: bytes in the index buffer
  uint32_t firstVertexOffset;    // 16: bytes in the vertex buffer
  uint32_t frameStamp;           // 20
  uint16_t vertexFormat;         // 24: one of the instanced renderer's 18
  uint16_t batchIndex;           // 26
  uint32_t unused28;             // 28
};
static_assert(sizeof(ModelDrawItem) == 32);

// A collision mesh entry: the packed triangle mesh record sits at 16.
struct ModelCollisionEntry {
  static constexpr uint32_t kBytes = 112;
  static constexpr uint32_t kMeshOffset = 16;
};

struct ModelRecord {
  Ptr32<ModelSetHeader> set;                 // 0
  uint8_t unused4[24];                       // 4
  float sphere[4];                           // 28: centre, radius
  uint16_t nameCount;                        // 44: A
  uint16_t meshCount;                        // 46: B
  uint16_t linkCount;                        // 48: C
  uint8_t unused50[6];                       // 50
  uint16_t drawItemCount;                    // 56: D
  uint8_t unused58[6];                       // 58
  Ptr32<uint16_t> names;                     // 64: symbols after the fix-up
  Ptr32<uint8_t> nameBytes;                  // 68
  Ptr32<ModelMesh> meshes;                   // 72
  Ptr32<ModelMeshLink> links;                // 76
  Ptr32<ModelDrawItem> drawItems;            // 80
  Ptr32<omModelSkeleton> skeleton;           // 84
  Ptr32<omModelPhysicsDescription> physics;  // 88
  Ptr32<uint8_t> collision;                  // 92: the collision mesh list

  // The collision list's entry count and entries (0 and null without).
  uint32_t CollisionCount() const;
  uint8_t* CollisionEntries() const;
};
static_assert(sizeof(ModelRecord) == 96);

inline ModelSetBuffer* ModelSetHeader::Buffer(uint32_t index) const {
  return index < bufferCount && !buffers.IsNull() ? buffers.Get() + index : nullptr;
}
inline ModelRecord* ModelSetHeader::Model(uint32_t index) const {
  return index < modelCount && !models.IsNull() ? models.Get() + index : nullptr;
}
inline uint16_t ModelSetHeader::Symbol(uint32_t nameIndex) const {
  if (nameIndex >= nameCount || main.IsNull()) return 0;
  return reinterpret_cast<const uint16_t*>(main.Get())[nameIndex];
}
