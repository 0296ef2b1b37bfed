// Static registration: the process-wide objects that the program's start-up
// initialisers build before the entry point runs, in one fixed order, on the
// process's first thread.
//
// This unit builds, in this order: the global subscriber hubs, the
// statically placed allocators, the processor feature level and the start-up
// vector constants (static_registration_vectors.h). The named job types
// (src/core/jobs/static_job_types.h) are built by every program that includes
// their header, in the order they are defined there.
// Objects with destructors are destroyed at process exit in the reverse
// order of their construction; the allocators are cleared earlier by the
// application's final shut-down, so their destructors find them empty.
//
// It also holds the small mechanisms that other units use from their own
// initialisers: type-id families (type_id.h), vertex semantic names and
// registrar nodes.
//
// Every object here lives in this one unit, so a program that uses any of
// them gets all of them; a program that needs the set without naming one
// calls StaticRegistrationComplete.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/memory/fixed_pool.h"
#include "src/core/serialisation/type_id.h"

class SubscriberHub;

// True once every initialiser of this unit has run.
bool StaticRegistrationComplete();

// --- Type-id families ------------------------------------------------------------

// A family with the number of types the whole program numbers in it; the
// ids of a family end up dense from 0 to that count - 1.
struct TypeIdFamilyInfo {
  const char* name;
  TypeIdFamily* family;
  int32_t programTypeCount;
};
constexpr uint32_t kTypeIdFamilyCount = 7;
// The seven families, interface ids first.
const TypeIdFamilyInfo& TypeIdFamilyAt(uint32_t index);

// --- Global subscriber hubs ------------------------------------------------------

constexpr uint32_t kGlobalHubCount = 87;
// Hubs 0 to 83 are built here in index order; 84, 85 and 86 are the
// framework's frame-update, frame-end and material-rebuild hubs.
constexpr uint32_t kStaticHubCount = 84;
constexpr uint32_t kFrameUpdateHubIndex = 84;
constexpr uint32_t kFrameEndHubIndex = 85;
constexpr uint32_t kMaterialRebuildHubIndex = 86;
// The hub the frame runs after its two first hubs.
constexpr uint32_t kInitMTHubIndex = 2;
constexpr const char* kInitMTHubName = "InitMT";

// Null for an index not below kGlobalHubCount.
SubscriberHub* GlobalHub(uint32_t index);
// The index of a global hub, -1 for any other hub.
int32_t GlobalHubIndex(const SubscriberHub* hub);
// The global hub of that name ("InitMT"); null for other names.
SubscriberHub* FindGlobalHub(const char* name);
// Frees the lists of every global hub and of the display-change hub: the
// application's final shut-down calls it before the heaps go, since the
// hubs themselves live until the process exits.
void ReleaseGlobalHubLists();

// --- Statically placed allocators ------------------------------------------------

// A fixed allocator with its own default block source and a chosen growth
// size (OwnedFixedAllocator grows by one header and 64 elements).
class StaticFixedAllocator : public FixedAllocator {
 public:
  StaticFixedAllocator(uint32_t elementSize, uint32_t growthBlockBytes);
  ~StaticFixedAllocator() override;

 private:
  oAllocator ownSource_;
};

// A fixed pool with its own default block source: blocks of
// FixedPool::MemoryFor(element size, 64) bytes, unlimited in number, aligned
// to FixedPool::BlockAlignment(element size, block bytes / element size).
class StaticFixedPool : public FixedPool {
 public:
  static constexpr uint32_t kElementsPerBlock = 64;

  explicit StaticFixedPool(uint32_t elementSize);
  ~StaticFixedPool() override;

 private:
  oAllocator ownSource_;
};

// In construction order. The service resolvers' binding batches have their
// allocator with the service registry.
extern StaticFixedPool gGameObjectPool;                       // 504 bytes
extern StaticFixedPool gGameFlowRecordPool;                   // 20 bytes, among them the saved ship record
extern OwnedFixedAllocator gEffectFragmentParticleAllocator;  // 52 bytes
extern OwnedFixedAllocator gGalaxySystemAllocator;            // 136 bytes
extern OwnedFixedAllocator gUnclaimedAllocator12;             // 12 bytes, no user
extern OwnedFixedAllocator gUnclaimedAllocators32[2];         // 32 bytes, no user
extern OwnedFixedAllocator gGraphicsDeviceAllocator116;       // 116 bytes
extern StaticFixedAllocator gIndexBufferAllocator;            // 44 bytes, 45056-byte blocks
extern StaticFixedAllocator gVertexBufferAllocator;           // 44 bytes, 45056-byte blocks
extern OwnedFixedAllocator gSurfaceViewAllocator;             // 36 bytes
extern OwnedFixedAllocator gTextureAllocator;                 // 68 bytes (2D, volume, cube)
extern StaticFixedAllocator gCommandListAllocator;            // 16 bytes, 512-byte blocks
extern StaticFixedAllocator gGraphicsDeviceAllocator248;      // 248 bytes, 7936-byte blocks
extern OwnedFixedAllocator gEffectAllocator12;                // 12 bytes
extern OwnedFixedAllocator gUnclaimedAllocator16;             // 16 bytes, no user
extern OwnedFixedAllocator gUnclaimedAllocator24;             // 24 bytes, no user
extern OwnedFixedAllocator gUnclaimedAllocator28;             // 28 bytes, no user
extern StaticFixedAllocator gBlendHierarchyAllocator96;       // 96 bytes, 98304-byte blocks
extern StaticFixedAllocator gBlendHierarchyAllocator16;       // 16 bytes, 16384-byte blocks
extern StaticFixedPool gUiRendererPool;                       // 140 bytes
extern OwnedFixedAllocator gModel2Allocator;                  // 64 bytes
extern StaticFixedPool gUnclaimedPools20a[3];                 // 20 bytes, no user
extern OwnedFixedAllocator gFrameworkObjectAllocator;         // 56 bytes
extern StaticFixedPool gAudioServicePool;                     // 192 bytes
extern OwnedFixedAllocator gUnclaimedAllocator48;             // 48 bytes, no user
extern StaticFixedPool gUnclaimedPools20b[5];                 // 20 bytes, no user
extern OwnedFixedAllocator gSoundEngineAllocator;             // 60 bytes

// --- Vertex semantic names -------------------------------------------------------

// The graphics layer's vertex usage names, by usage code: "none",
// "position", "blendweight", "blendindices", "normal", "psize", "texcoord",
// "tangent", "binormal", "tessfactor", "color", "fog", "depth", "sample",
// "index".
constexpr uint32_t kVertexUsageCount = 15;
enum VertexUsage : uint32_t {
  kVertexUsageNone = 0,
  kVertexUsagePosition = 1,
  kVertexUsageNormal = 4,
  kVertexUsageTexcoord = 6,
  kVertexUsageTangent = 7,
  kVertexUsageColor = 10,
};
// Null for a code not below kVertexUsageCount.
const char* VertexUsageName(uint32_t usage);

// A static initialiser that fills one semantic-name field of a statically
// defined vertex layout from the usage name table (a code out of range
// leaves the field null).
struct VertexSemanticRegistration {
  VertexSemanticRegistration(const char** semanticName, uint32_t usage) { *semanticName = VertexUsageName(usage); }
};

// --- Registrar nodes -------------------------------------------------------------

// A node {table, next} on the global registrar list, pushed at its head by
// a static initialiser (start-up is single threaded).
struct RegistrarNode {
  const void* table;
  RegistrarNode* next;
};
void PushRegistrar(RegistrarNode* node);
// The most recently pushed node (null while none is).
RegistrarNode* FirstRegistrar();

// --- Processor features ----------------------------------------------------------

// The processor's SIMD level, taken at start-up: 0 none, 1 SSE, 2 SSE2,
// 3 SSE3; and a flag set when the level is at least SSE2.
int32_t ProcessorSimdLevel();
bool ProcessorHasSse2();
