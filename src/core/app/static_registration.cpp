// The initialisers of this unit run in the order of the definitions below:
// hubs first, then allocators, the processor level and the vector
// constants, and last the completion mark.
#include "src/core/app/static_registration.h"

#include <cmath>
#include <cstring>

#include "src/core/app/display_change_hub.h"
#include "src/core/app/static_registration_vectors.h"
#include "src/core/app/subscriber_hub.h"

// --- Global subscriber hubs ------------------------------------------------------

namespace {

// Array elements are constructed in index order and destroyed in reverse
// order at exit, so the global list of hubs follows the index.
SubscriberHub gStaticSubscriberHubs[kStaticHubCount];

}  // namespace

void ReleaseGlobalHubLists() {
  for (uint32_t i = 0; i < kGlobalHubCount; ++i) {
    if (SubscriberHub* hub = GlobalHub(i)) hub->ReleaseLists();
  }
  // Not run by the frame, but static like the others: its lists are made
  // from an engine heap too.
  gDisplayChangeHub.ReleaseLists();
}

SubscriberHub* GlobalHub(uint32_t index) {
  if (index < kStaticHubCount) return &gStaticSubscriberHubs[index];
  switch (index) {
    case kFrameUpdateHubIndex:
      return &gFrameUpdateHub;
    case kFrameEndHubIndex:
      return &gFrameEndHub;
    case kMaterialRebuildHubIndex:
      return &gMaterialRebuildHub;
    default:
      return nullptr;
  }
}

int32_t GlobalHubIndex(const SubscriberHub* hub) {
  if (hub == nullptr) return -1;
  for (uint32_t i = 0; i < kGlobalHubCount; ++i) {
    if (GlobalHub(i) == hub) return static_cast<int32_t>(i);
  }
  return -1;
}

SubscriberHub* FindGlobalHub(const char* name) {
  if (name != nullptr && std::strcmp(name, kInitMTHubName) == 0) return GlobalHub(kInitMTHubIndex);
  return nullptr;
}

// --- Statically placed allocators ------------------------------------------------

StaticFixedAllocator::StaticFixedAllocator(uint32_t elementSize, uint32_t growthBlockBytes)
    : FixedAllocator(&ownSource_, elementSize, growthBlockBytes) {}

// The blocks go back while the own source still exists.
StaticFixedAllocator::~StaticFixedAllocator() { FixedAllocator::Clear(); }

StaticFixedPool::StaticFixedPool(uint32_t elementSize)
    : FixedPool(&ownSource_, elementSize, FixedPool::MemoryFor(elementSize, kElementsPerBlock),
                FixedPool::kUnlimitedBlocks) {
  SetBlockAlignment(FixedPool::BlockAlignment(elementSize, BlockBytes() / elementSize));
}

StaticFixedPool::~StaticFixedPool() { FixedPool::Clear(); }

StaticFixedPool gGameObjectPool(504);
StaticFixedPool gGameFlowRecordPool(20);
OwnedFixedAllocator gEffectFragmentParticleAllocator(52);
OwnedFixedAllocator gGalaxySystemAllocator(136);
OwnedFixedAllocator gUnclaimedAllocator12(12);
OwnedFixedAllocator gUnclaimedAllocators32[2] = {OwnedFixedAllocator(32), OwnedFixedAllocator(32)};
OwnedFixedAllocator gGraphicsDeviceAllocator116(116);
StaticFixedAllocator gIndexBufferAllocator(44, 45056);
StaticFixedAllocator gVertexBufferAllocator(44, 45056);
OwnedFixedAllocator gSurfaceViewAllocator(36);
OwnedFixedAllocator gTextureAllocator(68);
StaticFixedAllocator gCommandListAllocator(16, 512);
StaticFixedAllocator gGraphicsDeviceAllocator248(248, 7936);
OwnedFixedAllocator gEffectAllocator12(12);
OwnedFixedAllocator gUnclaimedAllocator16(16);
OwnedFixedAllocator gUnclaimedAllocator24(24);
OwnedFixedAllocator gUnclaimedAllocator28(28);
StaticFixedAllocator gBlendHierarchyAllocator96(96, 98304);
StaticFixedAllocator gBlendHierarchyAllocator16(16, 16384);
StaticFixedPool gUiRendererPool(140);
OwnedFixedAllocator gModel2Allocator(64);
StaticFixedPool gUnclaimedPools20a[3] = {StaticFixedPool(20), StaticFixedPool(20), StaticFixedPool(20)};
OwnedFixedAllocator gFrameworkObjectAllocator(56);
StaticFixedPool gAudioServicePool(192);
OwnedFixedAllocator gUnclaimedAllocator48(48);
StaticFixedPool gUnclaimedPools20b[5] = {StaticFixedPool(20), StaticFixedPool(20), StaticFixedPool(20),
                                         StaticFixedPool(20), StaticFixedPool(20)};
OwnedFixedAllocator gSoundEngineAllocator(60);

// --- Processor features ----------------------------------------------------------

namespace {

int32_t ReadProcessorSimdLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse3")) return 3;
  if (__builtin_cpu_supports("sse2")) return 2;
  if (__builtin_cpu_supports("sse")) return 1;
  return 0;
}

const int32_t gStartupSimdLevel = ReadProcessorSimdLevel();
const uint8_t gStartupHasSse2 = gStartupSimdLevel >= 2 ? 1 : 0;

}  // namespace

int32_t ProcessorSimdLevel() { return gStartupSimdLevel; }
bool ProcessorHasSse2() { return gStartupHasSse2 != 0; }

// --- Vector constants ------------------------------------------------------------

namespace {

constexpr double kStartupPi = 3.14159265358979323846;

oMatrix44 MakeStartupDepthFlip() {
  oMatrix44 m;
  m.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  m.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  m.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 1.0f);
  m.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

}  // namespace

const oMatrix33 gStartupIdentity34 = oMatrix33::Identity();
const oVector4 gStartupOnes(1.0f, 1.0f, 1.0f, 1.0f);
const oVector4 gStartupCubeCorners[8] = {
    oVector4(-1.0f, -1.0f, -1.0f, 0.0f), oVector4(-1.0f, -1.0f, 1.0f, 0.0f), oVector4(-1.0f, 1.0f, -1.0f, 0.0f),
    oVector4(-1.0f, 1.0f, 1.0f, 0.0f),   oVector4(1.0f, -1.0f, -1.0f, 0.0f), oVector4(1.0f, -1.0f, 1.0f, 0.0f),
    oVector4(1.0f, 1.0f, -1.0f, 0.0f),   oVector4(1.0f, 1.0f, 1.0f, 0.0f),
};
const oVector4 gStartupCosPiOver8 = oVector4::FromScalar(static_cast<float>(std::cos(kStartupPi / 8.0)));
const oVector4 gStartupSinPiOver8 = oVector4::FromScalar(static_cast<float>(std::sin(kStartupPi / 8.0)));
const oVector4 gStartupTiny = oVector4::FromScalar(1e-8f);
const oVector4 gStartupThreePlusTwoRootTwo = oVector4::FromScalar(5.828427f);
const oVector4 gStartupHalfPiLimits(static_cast<float>(0.8 * kStartupPi / 2.0), static_cast<float>(kStartupPi / 2.0),
                                    static_cast<float>(kStartupPi / 2.0), static_cast<float>(kStartupPi / 2.0));
const oVector4 gStartupInverseRootFourPi(static_cast<float>(1.0 / std::sqrt(4.0 * kStartupPi)), 1.0f, 1.0f, 1.0f);
const oVector4 gStartupRootFourPi(static_cast<float>(std::sqrt(4.0 * kStartupPi)), 4.0f, 4.0f, 4.0f);
const oMatrix44 gStartupDepthFlip = MakeStartupDepthFlip();

// --- Type-id families ------------------------------------------------------------

namespace {

const TypeIdFamilyInfo kTypeIdFamilyTable[kTypeIdFamilyCount] = {
    {"interface ids", &gInterfaceIdFamily, 791},
    {"class type ids", &gClassTypeIdFamily, 471},
    {"motion-graph value types", &gMotionValueTypeFamily, 16},
    {"listener kinds 1", &gListenerKindFamily1, 8},
    {"listener kinds 2", &gListenerKindFamily2, 2},
    {"listener kinds 3", &gListenerKindFamily3, 1},
    {"listener kinds 4", &gListenerKindFamily4, 1},
};

}  // namespace

const TypeIdFamilyInfo& TypeIdFamilyAt(uint32_t index) {
  return kTypeIdFamilyTable[index < kTypeIdFamilyCount ? index : 0];
}

// --- Vertex semantic names -------------------------------------------------------

namespace {

constexpr const char* kVertexUsageNames[kVertexUsageCount] = {
    "none",     "position",   "blendweight", "blendindices", "normal", "psize",  "texcoord", "tangent",
    "binormal", "tessfactor", "color",       "fog",          "depth",  "sample", "index",
};

}  // namespace

const char* VertexUsageName(uint32_t usage) { return usage < kVertexUsageCount ? kVertexUsageNames[usage] : nullptr; }

// --- Registrar nodes -------------------------------------------------------------

namespace {

constinit RegistrarNode* gFirstRegistrarNode = nullptr;

}  // namespace

void PushRegistrar(RegistrarNode* node) {
  node->next = gFirstRegistrarNode;
  gFirstRegistrarNode = node;
}

RegistrarNode* FirstRegistrar() { return gFirstRegistrarNode; }

// --- Completion ------------------------------------------------------------------

namespace {

constinit std::atomic<bool> gStaticRegistrationDone{false};

// The last initialiser of the unit.
struct StaticRegistrationMark {
  StaticRegistrationMark() { gStaticRegistrationDone.store(true, std::memory_order_release); }
};
StaticRegistrationMark gStaticRegistrationMark;

}  // namespace

bool StaticRegistrationComplete() { return gStaticRegistrationDone.load(std::memory_order_acquire); }
