// The particle effect description: the records of a "Particle" resource
// (the fixed 124-byte header and the one data block it owns) and the fix-up
// that turns the block's stored offsets into pointer slots and lays its
// arrays out one after another in the order the counts fix.
//
// Every record mirrors its file layout byte for byte; pointer slots are
// 32-bit arena slots (Ptr32), so the data block must live in the resource
// arena (64-aligned). After the fix-up the description is read-only.
//
// Threads: the fix-up runs once, on the loading thread, before any
// instance exists; fixed-up records may then be read from any thread.
// Bad input: the fix-up checks every count, stride, cursor step, offset,
// name and index against the block (64-bit sums) before it writes anything;
// a failing block is refused with "Particle '<name>': <reason>" and left
// untouched.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct EmitterDesc;
struct ParticleBatchDesc;
struct ParticleMaterialDesc;
struct ShapeOutline;

struct ParticleEffectHeader {
  Ptr32<EmitterDesc> emitters;            // 0x00: block + 64
  Ptr32<ParticleMaterialDesc> materials;  // 0x04
  Ptr32<uint8_t> reserved08;              // 0x08: relocated, not interpreted
  uint32_t texture;                       // 0x0c
  Ptr32<const char> secondMaterialName;   // 0x10
  Ptr32<const char> thirdMaterialName;    // 0x14
  Ptr32<const char> firstMaterialName;    // 0x18
  uint32_t textureHandle;                 // 0x1c
  Ptr32<uint8_t> block;                   // 0x20
  int32_t sortMode;                       // 0x24
  uint16_t emitterCount;                  // 0x28
  uint16_t materialCount;                 // 0x2a
  int32_t space;                          // 0x2c: 1 screen, 2 local, else world
  float preWarmSeconds;                   // 0x30
  uint8_t offsetTable[64];                // 0x34: copied to block[0..63]
  uint32_t reserved74;                    // 0x74
  int32_t relocationAdjustment;           // 0x78
};
static_assert(sizeof(ParticleEffectHeader) == 124);

// Positions in the offset table (block offsets of its u16 words).
namespace ParticleOffsetTable {
constexpr uint32_t kFirstEmitter = 0x02;
constexpr uint32_t kBatchTotal = 0x08;
constexpr uint32_t kFirstBatch = 0x0a;
constexpr uint32_t kFirstMaterial = 0x12;
constexpr uint32_t kFrameTable = 0x16;
constexpr uint32_t kColourKeyTable = 0x1a;
constexpr uint32_t kPlaneCount = 0x20;
constexpr uint32_t kFirstPlane = 0x22;
constexpr uint32_t kAffectorCount = 0x28;
constexpr uint32_t kFirstAffector = 0x2a;
constexpr uint32_t kOutlineCount = 0x30;
constexpr uint32_t kOutlineVertexTotal = 0x34;
constexpr uint32_t kOutlineTriangleTotal = 0x38;
}  // namespace ParticleOffsetTable

struct EmitterKey {
  float time;             // 0x00
  float acceleration[3];  // 0x04
  float drag;             // 0x10
  float rate;             // 0x14: particles per second
  float gap;              // 0x18: seconds after the cycle
  float offset[3];        // 0x1c
  float unusedVector[3];  // 0x28
  uint8_t colour[4];      // 0x34
  float shape[8];         // 0x38: p0..p7
};
static_assert(sizeof(EmitterKey) == 88);

struct EmitterEvent {
  Ptr32<const char> name;  // 0x00
  float time;              // 0x04: normalised cycle time
};
static_assert(sizeof(EmitterEvent) == 8);

struct EmitterDesc {
  Ptr32<EmitterKey> keys;              // 0x00
  uint16_t keyCount;                   // 0x04
  uint16_t keyStride;                  // 0x06
  Ptr32<ParticleBatchDesc> batches;    // 0x08
  Ptr32<ParticleEffectHeader> header;  // 0x0c
  Ptr32<const char> name;              // 0x10
  Ptr32<EmitterEvent> events;          // 0x14
  Ptr32<ShapeOutline> outline;         // 0x18
  uint32_t batchCount;                 // 0x1c
  int32_t shape;                       // 0x20: EmitterShape
  int32_t space;                       // 0x24: 2 local
  int32_t sorted;                      // 0x28
  int32_t emissionMode;                // 0x2c: 0 continuous, 1 one cycle, 2 repeating
  int32_t externalAcceleration;        // 0x30
  int32_t positionMode;                // 0x34
  int32_t directionMode;               // 0x38
  float startDelay;                    // 0x3c
  float cycleDuration;                 // 0x40
  uint8_t spawns;                      // 0x44
  uint8_t turbulence;                  // 0x45
  uint16_t eventCount;                 // 0x46

  // Key i through the stored stride.
  const EmitterKey* Key(uint32_t i) const {
    return reinterpret_cast<const EmitterKey*>(reinterpret_cast<const uint8_t*>(keys.Get()) + uint64_t{i} * keyStride);
  }
};
static_assert(sizeof(EmitterDesc) == 72);

// A key of a start speed curve.
struct SpeedKey {
  float time;
  float minimum;
  float maximum;
  float unused;
};
static_assert(sizeof(SpeedKey) == 16);

struct ParticleBatchDesc {
  Ptr32<SpeedKey> speedCurve;            // 0x00
  uint16_t speedKeyCount;                // 0x04
  uint16_t speedKeyStride;               // 0x06
  Ptr32<ParticleMaterialDesc> material;  // 0x08: index in the file
  Ptr32<EmitterDesc> emitter;            // 0x0c
  Ptr32<uint8_t> reserved10;             // 0x10: relocated
  float shareWeight;                     // 0x14
};
static_assert(sizeof(ParticleBatchDesc) == 24);

struct ColourKey {
  float time;
  float size[2];
  float valueA;
  uint8_t colour[4];
  float spin[2];
  float valueB;
};
static_assert(sizeof(ColourKey) == 32);

struct ParticleFrame {
  Ptr32<uint8_t> reserved00;  // relocated
  uint32_t reserved04;
  float uv[4];  // left, top, right, bottom
  float startPhase;
  float aspect;
};
static_assert(sizeof(ParticleFrame) == 32);

struct ParticleMaterialDesc {
  Ptr32<ColourKey> colourKeys;          // 0x00
  uint16_t colourKeyCount;              // 0x04
  uint16_t colourKeyStride;             // 0x06
  Ptr32<uint8_t> reserved08;            // 0x08: relocated
  Ptr32<const char> modelName;          // 0x0c
  Ptr32<ParticleFrame> frames;          // 0x10
  Ptr32<const char> eventChildName;     // 0x14
  uint32_t eventChild;                  // 0x18
  Ptr32<const char> impactChildName;    // 0x1c
  uint32_t impactChild;                 // 0x20
  Ptr32<const char> attachedChildName;  // 0x24
  uint32_t attachedChild;               // 0x28
  int32_t kind;                         // 0x2c: 1 model
  float life[2];                        // 0x30
  float startRotation[2];               // 0x38
  float modelAxis[3];                   // 0x40
  float particleAxis[3];                // 0x4c
  int32_t alignment;                    // 0x58
  int32_t shapeValue;                   // 0x5c
  float turbulencePercent;              // 0x60
  uint16_t firstKey;                    // 0x64
  uint16_t firstFrame;                  // 0x66
  uint16_t frameCount;                  // 0x68
  uint16_t index;                       // 0x6a
  int32_t collisionMode;                // 0x6c
  float restitution;                    // 0x70
  float friction;                       // 0x74
  float restSpeed;                      // 0x78
  float collisionChance;                // 0x7c
  float stretchMinimum;                 // 0x80
  float stretchMaximum;                 // 0x84
  float stretchDivisor;                 // 0x88
  float attachedVelocityFactor;         // 0x8c
  float frameDuration;                  // 0x90
  float frameBlendWidth;                // 0x94
  uint8_t randomFramePhase;             // 0x98
  uint8_t loopingFrames;                // 0x99
  uint8_t lifeIsFrameDuration;          // 0x9a
  uint8_t impact;                       // 0x9b
  uint8_t particleFlags;                // 0x9c
  uint8_t reserved9d[2];                // 0x9d
  uint8_t stretch;                      // 0x9f
  uint8_t spawns;                       // 0xa0
  uint8_t collidesWithWorld;            // 0xa1
  uint8_t randomColourKey;              // 0xa2
  uint8_t randomStartFrame;             // 0xa3
  uint8_t sceneColour;                  // 0xa4
  uint8_t startFrameFromEmitter;        // 0xa5
  uint16_t renderLayer;                 // 0xa6
};
static_assert(sizeof(ParticleMaterialDesc) == 168);

struct PlaneDesc {
  Ptr32<uint8_t> keys;        // 0x00
  uint16_t keyCount;          // 0x04
  uint16_t keyStride;         // 0x06
  Ptr32<uint8_t> reserved08;  // 0x08: relocated
  uint32_t kind;              // 0x0c: 0 rectangle, 1 sphere, 2 box, 3 capsule
  uint32_t batchMask;         // 0x10
  float length;               // 0x14
  uint8_t follows;            // 0x18
  uint8_t looping;            // 0x19
  uint8_t reserved1a[6];      // 0x1a
};
static_assert(sizeof(PlaneDesc) == 32);

// A plane key: time, local offset and vector, rotation.
struct PlaneKey {
  float time;
  float offset[3];
  float vector[3];
  float rotation[4];
};
static_assert(sizeof(PlaneKey) == 44);

struct AffectorDesc {
  Ptr32<uint8_t> keys;         // 0x00
  uint16_t keyCount;           // 0x04
  uint16_t keyStride;          // 0x06
  Ptr32<uint8_t> reserved08;   // 0x08: relocated
  int32_t kind;                // 0x0c
  float innerRadius;           // 0x10
  float outerRadius;           // 0x14
  float limit;                 // 0x18
  float length;                // 0x1c
  uint32_t reserved20;         // 0x20
  uint8_t followsPosition;     // 0x24
  uint8_t looping;             // 0x25
  uint8_t followsOrientation;  // 0x26
  uint8_t reserved27;          // 0x27
};
static_assert(sizeof(AffectorDesc) == 40);

// An affector key: time, position, axis, strength range.
struct AffectorKey {
  float time;
  float position[3];
  float axis[3];
  float strength[2];
};
static_assert(sizeof(AffectorKey) == 36);

struct OutlineVertex {
  float x;
  float y;
};
struct OutlineTriangle {
  uint16_t v[3];
  uint16_t padding;
};
struct OutlineEdge {
  uint16_t v[2];
  uint16_t padding[2];
};
static_assert(sizeof(OutlineVertex) == 8 && sizeof(OutlineTriangle) == 8 && sizeof(OutlineEdge) == 8);

struct ShapeOutline {
  Ptr32<OutlineVertex> vertices;     // 0x00
  Ptr32<OutlineTriangle> triangles;  // 0x04
  Ptr32<OutlineEdge> edges;          // 0x08
  uint8_t vertexCount;               // 0x0c
  uint8_t triangleCount;             // 0x0d
  uint8_t edgeCount;                 // 0x0e
  uint8_t padding;                   // 0x0f
};
static_assert(sizeof(ShapeOutline) == 16);

// The shape value of a polygon emitter.
constexpr int32_t kPolygonShape = 12;
// At most this many batches per effect: instance, bucket and plane masks
// hold one bit per batch.
constexpr uint32_t kMaxParticleBatches = 32;

// Checks the block of header (size bytes at block, which must lie in the
// resource arena) and fixes it up in place. False with message "Particle
// '<name>': <reason>" and nothing written when any check fails.
bool FixUpParticleEffect(ParticleEffectHeader* header, uint8_t* block, uint64_t size, const char* name,
                         oStringA* message);
