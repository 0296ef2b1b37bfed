// Ray casts queued as batched probes: the owner keeps a prepared probe
// alive (a ray cast, or any other prepared scene query), queues it for a
// world, and once per frame the queued probes of each
// world are posted as jobs of at most 64 probes that run while the world is
// not being stepped. Each job holds the world's lock in shared mode while it
// runs its probes in queue order. The world waits for the fence of its last
// dispatch before it steps or changes its body lists; the owner reads a
// probe's hits after that fence (WaitFence).
//
// Queue and Dispatch carry no lock: their callers serialise them. A probe
// must not be changed, run or destroyed from its Queue until its world's
// fence has passed. Without the physics job queues (World::Initialise not
// run) Dispatch runs the probes at once on the calling thread.
#pragma once

#include <cstdint>

#include "engine/physics/scene_query.h"

namespace oPhysics {

class World;

class BatchedRayCastProbe : public RayCastQuery {
 public:
  static constexpr uint32_t kProbesPerJob = 64;

  using RayCastQuery::RayCastQuery;

  // Marks the probe queued and appends it to the world's pending probes.
  static void Queue(SceneQuery* probe, World* world);
  // Posts the world's pending probes in jobs of at most 64, closes them
  // into a fence that the world keeps, and empties the pending list.
  static void Dispatch(World* world);
  // The fence of the probe queue's last closed batch, and a wait for one.
  static uint32_t GetFence();
  static void WaitFence(uint32_t fence);

  // A job's payload: the probes of one job and their world.
  struct Payload {
    uint32_t count;
    World* world;
    SceneQuery* probes[kProbesPerJob];
  };
  static void RunJob(const Payload& payload);
};

}  // namespace oPhysics
