// The records of a second-format model set as they lie in the resource
// arena once its loader has fixed them up: the 28-byte set header, 32-byte
// part records, 116-byte model records and the arrays each model names
// (material slots, variant bytes, level records, links, streams,
// simulation pieces and shapes, blend palette entries), plus the records
// inside a part's CPU block (draw groups, vertex ranges, morph targets) and
// inside its simulation data. All little-endian; every pointer is a 32-bit
// arena slot (Ptr32). Words that the file holds as indices (a stream's part
// and declaration, a simulation piece's part and declaration) are rewritten
// by the fix-up into slots; objects that live outside the arena (buffers,
// vertex formats, declaration entries) are named through outside-object
// cells.
//
// Plain data: read on any thread once the set is published; the loader
// writes them only while it fixes the set up (before publication) and while
// one of its parts loads or unloads (the part record's fields).
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

class o3dIndexBuffer;
class o3dVertexBuffer;
class omModelPhysicsDescription;
class omModelSkeleton;
struct omModel2_VertexFormat;
struct omModel2SimDeclaration;
struct omModel2Model;
struct omModel2Part;

// The set header: the item data of a "modelSet2" resource.
struct omModel2SetHeader {
  static constexpr uint32_t kInFile = 0xFFFFFFFFu;

  uint16_t unused0;             // 0: not read
  uint16_t liveInstances;       // 2: instances of the set's models
  uint16_t partCount;           // 4
  uint16_t modelCount;          // 6
  uint16_t nameCount;           // 8
  uint16_t declarationCount;    // 10
  Ptr32<uint8_t> body;          // 12: the name and body block
  Ptr32<omModel2Part> parts;    // 16
  Ptr32<omModel2Model> models;  // 20
  Ptr32<uint32_t> partStreams;  // 24: one word per part (kInFile, a stream record, or 0)

  // The name's symbol handle (0 past the table or before the fix-up).
  uint16_t Symbol(uint32_t nameIndex) const;
  // A part's stream table word (0 when the table or the part is absent).
  uint32_t PartStream(uint32_t part) const;
  // True when the part's stream table word is not 0.
  bool PartPresent(uint32_t part) const { return PartStream(part) != 0; }
  omModel2Part* Part(uint32_t index) const;
  omModel2Model* Model(uint32_t index) const;
};
static_assert(sizeof(omModel2SetHeader) == 28);

// One part: CPU bytes, then 16-bit index bytes, then vertex bytes.
struct omModel2Part {
  uint32_t cpuBytes;                                 // 0
  Ptr32<uint8_t> cpu;                                // 4
  uint32_t indexBytes;                               // 8
  Ptr32<OutsideCell<o3dIndexBuffer>> indexBuffer;    // 12
  uint32_t reserved0;                                // 16
  uint32_t vertexBytes;                              // 20
  Ptr32<OutsideCell<o3dVertexBuffer>> vertexBuffer;  // 24
  uint32_t reserved1;                                // 28

  o3dIndexBuffer* IndexBuffer() const {
    const OutsideCell<o3dIndexBuffer>* c = indexBuffer.Get();
    return c != nullptr ? c->object : nullptr;
  }
  o3dVertexBuffer* VertexBuffer() const {
    const OutsideCell<o3dVertexBuffer>* c = vertexBuffer.Get();
    return c != nullptr ? c->object : nullptr;
  }
};
static_assert(sizeof(omModel2Part) == 32);

struct omModel2MaterialSlot {
  static constexpr uint8_t kLayered = 0x80;
  uint16_t name;     // name index in the file, symbol after the fix-up
  int8_t depthBias;  // given to the depth key of depth-sorted draws
  uint8_t variant;   // bit 7 layered, bits 0-6 a position in the variant bytes
};
static_assert(sizeof(omModel2MaterialSlot) == 4);

struct omModel2Level {
  uint32_t unused;
  uint16_t part;  // the part holding the level's geometry
  uint16_t boneCount;
  uint16_t firstStreamLink;
  uint16_t endStreamLink;
  uint16_t firstSimLink;
  uint16_t endSimLink;
};
static_assert(sizeof(omModel2Level) == 16);

struct omModel2Link {
  uint16_t materialSlot;
  uint16_t index;  // a stream or a simulation piece, by the level range naming it
};
static_assert(sizeof(omModel2Link) == 4);

// Stream flag bits.
enum : uint16_t {
  kModel2SkinModeMask = 0x3,
  kModel2TangentShift = 2,
  kModel2TangentMask = 0xC,
  kModel2Colour = 0x10,
  kModel2HalfPositions = 0x20,
  kModel2Strip = 0x40,
  kModel2Visibility = 0x80,
  kModel2SixOrders = 0x200,
  kModel2FormatKeyMask = 0x3F,
};

// A stream (draw item).
struct omModel2Stream {
  uint32_t partWord;           // 0: part index in the file, a part slot after the fix-up
  uint32_t formatWord;         // 4: declaration index in the file, a vertex format cell after it
  uint32_t indexCount;         // 8
  uint32_t vertexCount;        // 12
  uint32_t drawGroupOffset;    // 16: in the part's CPU block
  uint32_t vertexRangeOffset;  // 20: in the part's CPU block
  int32_t remapOffset;         // 24: in the part's CPU block, -1 = none
  uint32_t firstIndexOffset;   // 28: in the part's index buffer
  uint32_t vertexOffset;       // 32: in the part's vertex buffer
  uint32_t packedOffset;       // 36: CPU block (skin mode 2) or vertex buffer (3)
  uint16_t bone;               // 40: the bone of a rigidly attached stream
  uint16_t drawGroupCount;     // 42
  uint16_t vertexRangeCount;   // 44
  uint16_t levelMask;          // 46
  uint16_t flags;              // 48
  uint16_t unused;             // 50

  uint32_t SkinMode() const { return flags & kModel2SkinModeMask; }
  uint32_t TangentCount() const { return (flags & kModel2TangentMask) >> kModel2TangentShift; }
  omModel2Part* Part() const { return Ptr32<omModel2Part>::FromOffset(partWord).Get(); }
  omModel2_VertexFormat* Format() const {
    const OutsideCell<omModel2_VertexFormat>* c =
        Ptr32<OutsideCell<omModel2_VertexFormat>>::FromOffset(formatWord).Get();
    return c != nullptr ? c->object : nullptr;
  }
};
static_assert(sizeof(omModel2Stream) == 52);

struct omModel2DrawGroup {
  uint32_t end;        // primitives (lists) or indices (strips) from the stream's start
  int16_t visibility;  // a flag channel, -1 = always drawn
  uint16_t firstBone;  // first palette bone of the group
};
static_assert(sizeof(omModel2DrawGroup) == 8);

struct omModel2VertexRange {
  int32_t endVertex;  // exclusive, from the stream's first vertex
  int16_t morphSet;   // -1 = none
  uint16_t targetCount;
  int32_t targetTableOffset;  // in the CPU block
  float deltaScale;
};
static_assert(sizeof(omModel2VertexRange) == 16);

struct omModel2MorphTarget {
  uint16_t weightIndex;
  uint16_t unused;
  int32_t deltaOffset;  // the delta stream in the CPU block
};
static_assert(sizeof(omModel2MorphTarget) == 8);

struct omModel2BlendEntry {
  uint8_t bones[4];
  uint8_t weights[4];  // 1/255 units
};
static_assert(sizeof(omModel2BlendEntry) == 8);

// A simulation piece (cloth or rope).
struct omModel2SimPiece {
  uint32_t partWord;               // 0: part index, a part slot after the fix-up
  uint32_t declarationWord;        // 4: declaration index, a cell of the simulation declaration cache after it
  uint16_t levelMask;              // 8
  uint16_t unused0;                // 10
  uint32_t indexCount;             // 12
  uint32_t vertexCount;            // 16
  uint16_t pinnedCount;            // 20
  uint16_t freeCount;              // 22
  uint32_t groupedLinks[2];        // 24, 28: multiples of 8
  uint32_t totalLinks[2];          // 32, 36
  uint32_t unused1;                // 40
  uint32_t tensionLinkCount;       // 44
  uint32_t firstIndexOffset;       // 48: in the part's index buffer
  uint32_t extraOffset;            // 52: in the part's vertex buffer
  uint32_t vertexRecordOffset;     // 56: CPU block offsets from here on
  uint32_t particleOffset;         // 60
  uint32_t poseWeightOffset;       // 64
  uint32_t collisionFactorOffset;  // 68
  uint32_t linkOffset;             // 72
  uint32_t tensionLinkOffset;      // 76
  float stiffness[2];              // 80, 84
  float retention;                 // 88: velocity kept per second
  float motionFactor;              // 92
  float windFactor;                // 96
  uint16_t iterations;             // 100
  uint8_t pullOnly;                // 102: bit 0
  uint8_t unused2;                 // 103

  uint32_t ParticleCount() const { return uint32_t{pinnedCount} + freeCount; }
  omModel2Part* Part() const { return Ptr32<omModel2Part>::FromOffset(partWord).Get(); }
  omModel2SimDeclaration* Declaration() const {
    const OutsideCell<omModel2SimDeclaration>* c =
        Ptr32<OutsideCell<omModel2SimDeclaration>>::FromOffset(declarationWord).Get();
    return c != nullptr ? c->object : nullptr;
  }
};
static_assert(sizeof(omModel2SimPiece) == 104);

struct omModel2SimParticle {
  uint8_t bones[4];
  uint8_t weights[4];  // 1/255 units
  float rest[3];       // model space
};
static_assert(sizeof(omModel2SimParticle) == 20);

struct omModel2SimLink {
  uint16_t a;
  uint16_t b;
  float restLength;
  float share;  // a moves by share of the correction, b by 1 - share
};
static_assert(sizeof(omModel2SimLink) == 12);

struct omModel2TensionLink {
  uint16_t a;
  uint16_t b;
  float restLength;
};
static_assert(sizeof(omModel2TensionLink) == 8);

struct omModel2SimVertex {
  uint16_t particle;
  uint16_t frame[3];
  uint32_t normalCoefficients;
  uint32_t tangentCoefficients;
};
static_assert(sizeof(omModel2SimVertex) == 16);

struct omModel2Capsule {
  float point[3];
  float axis[3];
  float radius;
  float limit;
  uint32_t bone;
};
static_assert(sizeof(omModel2Capsule) == 36);

struct omModel2SphereShape {
  float centre[3];
  float radius;
  uint32_t bone;
};
static_assert(sizeof(omModel2SphereShape) == 20);

// The model record: the item data of a "model2" resource.
struct omModel2Model {
  uint8_t unread[24];                         // 0
  float sphere[4];                            // 24: centre, radius
  uint16_t materialSlotCount;                 // 40
  uint16_t levelCount;                        // 42
  uint16_t linkCount;                         // 44
  uint16_t streamCount;                       // 46
  uint16_t simPieceCount;                     // 48
  uint16_t capsuleCount;                      // 50: kind A shapes
  uint16_t sphereCount;                       // 52: kind B shapes
  uint16_t paletteBoneCount;                  // 54
  uint16_t blendCounts[3];                    // 56, 58, 60: two-, three-, four-bone entries
  uint16_t unused;                            // 62
  Ptr32<omModel2SetHeader> set;               // 64
  uint32_t itemWord;                          // 68
  Ptr32<omModel2MaterialSlot> materialSlots;  // 72
  Ptr32<uint8_t> variantBytes;                // 76
  Ptr32<omModel2Level> levels;                // 80
  Ptr32<omModel2Link> links;                  // 84
  Ptr32<omModel2Stream> streams;              // 88
  Ptr32<omModel2SimPiece> simPieces;          // 92
  Ptr32<omModel2Capsule> capsules;            // 96
  Ptr32<omModel2SphereShape> spheres;         // 100
  Ptr32<omModelSkeleton> skeleton;            // 104
  Ptr32<omModelPhysicsDescription> physics;   // 108
  Ptr32<omModel2BlendEntry> blendEntries;     // 112

  uint32_t BlendEntryCount() const { return uint32_t{blendCounts[0]} + blendCounts[1] + blendCounts[2]; }
  // The variant bytes' count: the low 7 bits of the last slot's variant
  // byte (none without slots).
  uint32_t VariantByteCount() const;
};
static_assert(sizeof(omModel2Model) == 116);

// Decoding of packed normals and tangents: byte 2 is x, 1 is y, 0 is z, 3 is
// w; value = byte / 127 - 1.
inline float Model2DecodeByte(uint32_t byte) { return static_cast<float>(byte) * (1.0f / 127.0f) - 1.0f; }
