/*
 * Fills star bodies from packed sector records, keeps one memory pool per pooled body kind and
 * constructs the bodies of a system. The pools are created together on first use and count the
 * elements they have out. Each make function constructs its body and passes it to Finish, which
 * registers it with the system unless the caller asked for it to stay pending.
 */
#include "galaxy/systems/body_kinds.h"

#include <atomic>

#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/sector_stars.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/engine_assert.h"

void StarBody::SetFromSectorStar(SectorStar& star) {
  // The record holds fixed-point numbers with 24 fraction bits for luminosity, 16 for magnitude
  // and 12 for mass, so a raw mass of 6144 becomes 1.5. The division runs in double and is
  // narrowed once at the end.
  luminosity = static_cast<float>(static_cast<double>(sector_star::GetLuminosity(star)) / 16777216.0);
  absoluteMagnitude = static_cast<float>(static_cast<double>(sector_star::GetAbsoluteMagnitude(star)) / 65536.0);
  mass = static_cast<float>(static_cast<double>(sector_star::GetMass(star)) / 4096.0);
  kindColour = sector_star::GetKindColour(star);
  classColour = sector_star::GetClassColour(star);
  tintColour = sector_star::GetTintColour(star);
  temperature = static_cast<float>(static_cast<uint32_t>(star.temperature));
  // Three fields share classFlags: bits 0-5 the kind, 6-9 the subclass digit and 10-14 the
  // luminosity class. 0x1485 unpacks to 5, 2 and 5.
  starKind = static_cast<int32_t>(star.classFlags & 0x3Fu);
  subclassDigit = static_cast<int32_t>((star.classFlags >> 6) & 0xFu);
  luminosityClass = static_cast<int32_t>((star.classFlags >> 10) & 0x1Fu);
  classText = sector_star::GetClassText(star);
}

namespace body_pools {
namespace {

constexpr uint32_t kKinds = 8;

struct Pools {
  Pools() {
    // The position in this table is the kind number, so the order must follow the kind constants.
    // Kinds 3 and 4 have size 0 and get no pool.
    const size_t sizes[kKinds] = {sizeof(PairCentreBody), sizeof(StarBody),    sizeof(PlanetBody), 0, 0,
                                  sizeof(Kind5Body),      sizeof(StationBody), sizeof(ClusterBody)};
    for (uint32_t kind = 0; kind < kKinds; ++kind) {
      if (sizes[kind] != 0) pools[kind] = new OwnedFixedAllocator(static_cast<uint32_t>(sizes[kind]));
    }
  }
  OwnedFixedAllocator* pools[kKinds] = {};
  // Elements out per kind. The counts are a tally that orders no other memory, so relaxed atomics
  // are enough.
  std::atomic<int64_t> live[kKinds] = {};
};

// Never destroyed: a system may still be reset while static destructors run.
Pools& Get() {
  // The language runs this initialiser once, even when several threads arrive together.
  static Pools* pools = new Pools;
  return *pools;
}

// Elements follow a 16-byte block header at sizes that keep their alignment.
static_assert(alignof(PairCentreBody) <= 16 && alignof(StarBody) <= 16 && alignof(PlanetBody) <= 16 &&
              alignof(Kind5Body) <= 16 && alignof(StationBody) <= 16 && alignof(ClusterBody) <= 16);

}  // namespace

// Null for an unknown kind, a kind without a pool or a failed allocation. The count rises only on
// success, which keeps Live in step with GiveBack.
void* Take(uint32_t kind, size_t bytes) {
  Pools& pools = Get();
  if (kind >= kKinds || pools.pools[kind] == nullptr) return nullptr;
  // Elements have the exact size of the listed class; a larger derived class would overrun its
  // slot.
  ENGINE_ASSERT(bytes <= pools.pools[kind]->ElementSize());
  void* body = pools.pools[kind]->Alloc();
  if (body != nullptr) pools.live[kind].fetch_add(1, std::memory_order_relaxed);
  return body;
}

// The kind must be the one the element was taken with, since it picks the pool that gets the
// memory back. Null is ignored.
void GiveBack(uint32_t kind, void* body) {
  if (body == nullptr) return;
  Pools& pools = Get();
  ENGINE_ASSERT(kind < kKinds && pools.pools[kind] != nullptr);
  pools.pools[kind]->Free(body);
  pools.live[kind].fetch_sub(1, std::memory_order_relaxed);
}

int64_t Live(uint32_t kind) { return kind < kKinds ? Get().live[kind].load(std::memory_order_relaxed) : 0; }

bool Holds(uint32_t kind, const void* body) {
  Pools& pools = Get();
  return kind < kKinds && pools.pools[kind] != nullptr && pools.pools[kind]->Contains(body);
}

}  // namespace body_pools

namespace body_factory {
namespace {

// Registers a new body unless it is pending; a body the system refuses is
// destroyed. A body whose pool had no memory is null.
template <class Body>
Body* Finish(Body* body, bool pending) {
  if (body == nullptr) return nullptr;
  // A pending body skips Register and comes back unregistered, leaving that step to the caller.
  if (pending || body->Register()) return body;
  delete body;
  return nullptr;
}

}  // namespace

PairCentreBody* MakePairCentre(uint32_t bodyId, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new PairCentreBody(bodyId, parent, system), pending);
}
StarBody* MakeStar(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new StarBody(description, parent, system), pending);
}
PlanetBody* MakePlanet(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new PlanetBody(description, parent, system), pending);
}
// Every kind other than the belt is built as a ring.
RingBody* MakeRing(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
                   double outer, double thickness, const Orbit& orbit, bool pending) {
  RingBody* ring =
      new RingBody(kind == kBodyBelt ? kBodyBelt : kBodyRing, description, parent, system, inner, outer, thickness);
  // Set before Finish, so the ring already has its orbit when the system registers it.
  ring->SetOrbit(orbit);
  return Finish(ring, pending);
}
Kind5Body* MakeKind5(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new Kind5Body(description, parent, system), pending);
}
StationBody* MakeStation(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new StationBody(description, parent, system), pending);
}
ClusterBody* MakeCluster(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new ClusterBody(description, parent, system), pending);
}

}  // namespace body_factory
