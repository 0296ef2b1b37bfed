// GameObjectSystem: the object layer of one replication context. It keeps
// the pool the game objects live in, the global registry components fall
// back to, and drives readiness and teardown in one pass per frame (the
// framework runs RunPass in its "InitMT" phase):
//
//  - objects awaiting readiness poll phases 1 and 2 of their components
//    together, each cached once true; when all have passed the record
//    reports ready (and goes live once its go-live flag allows);
//  - killed objects run hook 14 (reverse) and 15 (in order) when active,
//    then poll phases 3 and 4 together; once those passed and their
//    children are gone, the components are dismantled, the record reset and
//    the object given back to the pool.
//
// Every report period (2.9 s by default) of waiting an object collects its
// reasons, logs them with its name and stores them as its readiness text.
// A kill requested from a hook, a phase or the pass itself is taken up by
// the next pass, so nothing is freed while its code runs. Objects still
// alive when the system goes (or TearDownAll is called) are torn down at
// once, children before their parents.
//
// Game thread only. ObjectLogicPreKillHub runs with (handle, scratch map)
// before every kill.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/fixed_pool.h"
#include "src/core/serialisation/service_registry.h"

class GameObject;
class oNetObjectContext;

// The scratch map handed to the pre-kill subscribers (keys and values are
// theirs; it is emptied before each kill).
using ObjectScratchMap = std::unordered_map<uint32_t, int64_t>;

// The argument of ObjectLogicPreKillHub's run.
struct ObjectPreKill {
  const GameObjectHandle* handle;
  ObjectScratchMap* scratch;
};

extern SubscriberHub gObjectLogicPreKillHub;
// Run by the in-flight scene after a frame-of-reference shift, with the
// address of a 64-bit keyed map (oHashMapU64<uint32_t>) its subscribers may
// fill; the scene clears the map afterwards.
extern SubscriberHub gGlobalFORShiftHub;

class GameObjectSystem {
 public:
  static constexpr float kDefaultReportPeriod = 2.9f;
  static constexpr uint32_t kObjectsPerBlock = 64;

  explicit GameObjectSystem(oNetObjectContext& context);
  ~GameObjectSystem();
  GameObjectSystem(const GameObjectSystem&) = delete;
  GameObjectSystem& operator=(const GameObjectSystem&) = delete;

  oNetObjectContext& Context() const { return context_; }
  // The application's registry (null: none); the finder must outlive the
  // system.
  // Also the services of the values the context reads from peers.
  void SetGlobalFinder(const ServiceFinder* finder);
  const ServiceFinder* GlobalFinder() const;
  void SetReportPeriod(float seconds) { reportPeriod_ = seconds; }
  float ReportPeriod() const { return reportPeriod_; }

  // One readiness and teardown pass.
  void RunPass(float seconds);
  // Tears every object still alive down at once, without its shutdown
  // phases, children before their parents (as the system's destruction
  // does): for an owner whose objects must be gone before what their data
  // lives in goes. Not during a pass.
  void TearDownAll();

  // Objects.
  GameObject* NewObject(oNetObject::Factory* factory, const GameObjectHandle& record, const oStringA& name);
  void EnlistAwaiting(GameObject* object);
  void EnlistTeardown(GameObject* object);
  void RunPreKill(const GameObjectHandle& handle);
  FixedPool& ObjectPool() { return pool_; }
  uint32_t ObjectCount() const { return pool_.LiveCount(); }
  // The objects without a parent (roots of their own trees), in id order.
  std::vector<GameObject*> TopLevelObjects() const;
  bool IsInPass() const { return inPass_; }

 private:
  bool PollReadiness(GameObject* object, float seconds);
  bool PollTeardown(GameObject* object, float seconds);
  void Report(GameObject* object, int firstPhase);
  void FreeObject(GameObject* object);
  // The object's tree, each object after its children.
  static void AppendChildrenFirst(GameObject* object, std::vector<GameObject*>& out);

  oNetObjectContext& context_;
  const ServiceFinder* global_ = nullptr;
  float reportPeriod_ = kDefaultReportPeriod;
  FixedPool pool_;
  std::unordered_set<GameObject*> objects_;
  std::vector<GameObject*> awaiting_;
  std::vector<GameObject*> teardown_;
  ObjectScratchMap scratch_;
  bool inPass_ = false;
};
