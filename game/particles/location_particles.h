// The location particle service's interfaces and its handle lists:
//   ILocationParticles      made by the service of one location; creates
//                           handles by effect name for code below it in the
//                           game-object tree, moves handles between
//                           locations;
//   IParticleEffectRules    the distance rules, told of every handle that
//                           goes live or leaves;
//   LocationParticleLists   the live list and the two pending lists (one
//                           per creating thread, RunLoop and "Render").
//
// Threads: handles are created and adopted on the RunLoop and "Render"
// threads, each appending to its own pending list under that list's lock;
// the passes drain the pending lists under the same locks, so a drain never
// meets a half-made append. The live list belongs to the passes' thread.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>

class LocationParticle;
class LocationParticleLists;

class ILocationParticles {
 public:
  static constexpr const char* kInterfaceName = "ILocationParticles";

  // A new handle for the effect with one holder count, pending on the
  // calling thread's list; null on any thread but RunLoop and "Render".
  virtual LocationParticle* CreateHandle(const char* effectName, const char* ownerTag) = 0;
  // The name resolves to a loaded "Particle" resource.
  virtual bool IsEffectAvailable(const char* effectName) const = 0;
  // Moves the handle to the other service (nothing for null, for this
  // service, or for a handle this service does not list).
  virtual void TransferHandle(LocationParticle* handle, ILocationParticles* other) = 0;
  // Takes the handle into the calling thread's pending list; an instance
  // it already has gets this location's lighting.
  virtual void AdoptHandle(LocationParticle* handle) = 0;
  virtual LocationParticleLists* GetHandleLists() = 0;

 protected:
  ~ILocationParticles() = default;
};

class IParticleEffectRules {
 public:
  static constexpr const char* kInterfaceName = "IParticleEffectRules";

  // The handle is live: the rule of its effect (if any) follows it.
  virtual void Register(LocationParticle* handle) = 0;
  // The handle leaves: its rule lets go of it.
  virtual void Unregister(LocationParticle* handle) = 0;

 protected:
  ~IParticleEffectRules() = default;
};

class LocationParticleLists {
 public:
  enum Pending : uint32_t { kRunLoop = 0, kRender = 1 };

  // Appends to one pending list under its lock.
  void AppendPending(Pending list, LocationParticle* handle);
  // Every RunLoop pending handle, then every Render one (insertion order)
  // to the end of the live list, each registered with the rules first.
  void CommitPending();
  // Takes the handle out of the live list, else a pending list (first
  // found), and unregisters it; false when no list holds it.
  bool Remove(LocationParticle* handle);
  // Unregisters, destroys and unlinks every live handle the predicate
  // picks.
  template <typename Predicate>
  void DestroyWhere(Predicate&& picks);
  // Nodes in the three lists.
  uint32_t Count() const;
  uint32_t PendingCount() const;

  std::list<LocationParticle*> live;
  IParticleEffectRules* rules = nullptr;

 private:
  struct PendingList {
    mutable std::mutex lock;
    std::list<LocationParticle*> handles;
  };
  void Forget(LocationParticle* handle) {
    if (rules != nullptr) rules->Unregister(handle);
  }
  static void DestroyHandle(LocationParticle* handle);
  PendingList pending_[2];
};

template <typename Predicate>
void LocationParticleLists::DestroyWhere(Predicate&& picks) {
  for (auto it = live.begin(); it != live.end();) {
    LocationParticle* h = *it;
    if (!picks(h)) {
      ++it;
      continue;
    }
    Forget(h);
    it = live.erase(it);
    DestroyHandle(h);
  }
}
