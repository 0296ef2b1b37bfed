// SpaceLocationRegistry: the administration of a space location's contents
// as the objects inside it see it (ISpaceLocationRegistry, resolved through
// their parents): the lists of its ships and stations, with one pooled entry
// per object caching its ILocation, IDamageable and IShipControl; further
// tracked objects; an index of the ships by class bit and category; the
// ship list ordered every main pass by distance from the player's current
// ship (nearest first), so that the nearest and the N nearest other ships
// are cheap to ask for; jobs members hand it, posted in one batch per frame
// onto the location's job queue and waited for at the next frame's start;
// the probe jobs of the location's physics world (the ray probes members
// queued on it), posted in GamePhaseHubB after the world has stepped and
// waited for in GamePhaseHubC, before the members there read their hits;
// and the location's shutdown held until every ship and station has left.
//
// Its data record's third 32-bit word is N, the count IsAmongNearestShips
// uses.
//
// Game thread; the lists and maps have no lock, the entry allocator is
// lock-free. Adding an object that is already registered is ignored with a
// log line.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/session.h"
#include "game/interfaces/space_location_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

class GameObject;
class IDamageable;
class ILocation;
class IShipControl;
class JobDescriptor;
class JobQueue;
class TrackedObject;

class SpaceLocationRegistry final : public ComponentBase, public ISpaceLocationRegistry {
 public:
  static constexpr const char* kClassName = "SpaceLocationRegistry";
  static constexpr uint32_t kClassKey = 0x7F9B7E20u;
  static constexpr uint32_t kEntriesPerBlock = 64;
  static constexpr uint32_t kEveryCategory = 5;

  SpaceLocationRegistry(GameObject* owner, const void* data);
  ~SpaceLocationRegistry() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISpaceLocationRegistry.
  void AddShip(GameObject* object) override;
  void RemoveShip(GameObject* object) override;
  SpaceObjectEntry* const* ShipsBegin() const override { return ships_.data(); }
  SpaceObjectEntry* const* ShipsEnd() const override { return ships_.data() + ships_.size(); }
  void AddStation(GameObject* object) override;
  void RemoveStation(GameObject* object) override;
  SpaceObjectEntry* const* StationsBegin() const override { return stations_.data(); }
  SpaceObjectEntry* const* StationsEnd() const override { return stations_.data() + stations_.size(); }
  void QueueJob(JobDescriptor* job) override;
  void AddTrackedObject(const GameObjectHandle& object) override { tracked_.push_back(object); }
  void RemoveTrackedObject(const GameObjectHandle& object) override;
  const GameObjectHandle* TrackedBegin() const override { return tracked_.data(); }
  const GameObjectHandle* TrackedEnd() const override { return tracked_.data() + tracked_.size(); }
  uint32_t TrackedCount() const override { return static_cast<uint32_t>(tracked_.size()); }
  bool IsNearestOtherShip(const GameObjectHandle& ship) const override;
  bool IsAmongNearestShips(const GameObjectHandle& ship) const override;
  int32_t CountShips(uint32_t classKey, uint32_t category) const override;

  // The passes: 1 waits for the jobs posted last frame; 2 posts this
  // frame's jobs and orders the ships by distance; 3 posts the probe jobs
  // of the physics world of the owner's IPhysicsSystem in batches and keeps
  // their fence; 4 waits for that fence on the probe queue.
  bool WaitPass(float dt);
  bool MainPass(float dt);
  bool PostPhysicsPass(float dt);
  bool WaitPhysicsPass(float dt);
  // Quicksort by squared distance (single precision) from the point:
  // median-of-three pivot, ranges of at most 15 finished by insertion sort.
  static void SortEntriesByDistance(SpaceObjectEntry** entries, size_t count, const float point[3]);
  // The sort's key: the squared distance of the entry's transform from the
  // point (0 without a location).
  static float SquaredDistance(const SpaceObjectEntry* entry, const float point[3]);

  uint32_t NearestCount() const { return nearestCount_; }
  uint32_t JobFence() const { return jobFence_; }
  uint32_t PhysicsFence() const { return physicsFence_; }

  // Pass 3 runs last in its hub, after the members that queue probes there.
  static constexpr int32_t kPhysicsPostList = 0x7FFFFFFF;

  SubscriberSlot waitSlot_;
  SubscriberSlot mainSlot_;
  UpdateSlot physicsPostSlot_;
  UpdateSlot physicsWaitSlot_;

 private:
  SpaceObjectEntry* Add(GameObject* object, std::vector<SpaceObjectEntry*>& list);
  SpaceObjectEntry* Remove(GameObject* object, std::vector<SpaceObjectEntry*>& list);
  void Release(SpaceObjectEntry* entry);
  GameObjectHandle PlayerShip() const;
  bool NearestWalk(const GameObjectHandle& ship, size_t entries) const;
  JobQueue* Queue() const;
  void WaitForJobs();
  void Unsubscribe();

  uint32_t nearestCount_ = 0;
  oAllocator entrySource_;
  FixedAllocator entries_;
  std::vector<SpaceObjectEntry*> ships_;
  std::vector<SpaceObjectEntry*> stations_;
  std::vector<GameObjectHandle> tracked_;
  std::unordered_map<const GameObject*, SpaceObjectEntry*> objects_;
  std::vector<JobDescriptor*> pendingJobs_;
  TrackedObject* queue_ = nullptr;
  uint32_t jobFence_ = 0;
  uint32_t physicsFence_ = 0;
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, std::unordered_set<GameObjectHandle, GameObjectHandleHash>>>
      shipIndex_;
  bool subscribed_ = false;
};
