// The AI behaviours of a ship at a station. Each is an activity of the
// pilot object's state machines; its record's fields start at +4:
//
//   AIDocked  +4 minimum and +8 maximum wait (s), +12 the launch responses
//             (an arena slot of 20-byte responses), +16 their count. On the
//             pad the ship waits a time drawn from the pilot object's
//             random service, marks "AIDocked:HasDocked", then launches: at
//             once when it no longer holds its pad or a launch was asked
//             for, else once the wait is over and no commander's ship is
//             near the station's pads. The launch is a launch duty (weight
//             4.0) from the station, one launch response drawn from the
//             list (none for an empty list) and the launch request
//             cleared; the behaviour then finishes.
//   AIDockAtStation
//             +4 docked response, +24 docking-failed response. Where this
//             machine has authority over the pilot object and the ship is
//             in normal space: a docking duty (weight 1.0) at the pilot's
//             creator station, else at the nearest station within 25 km,
//             when that station offers docking. Every 2 s it looks for the
//             unit's docking motivation: once seen and then gone the
//             docking failed (its response, finished); on the pad the
//             docked response, finished. A ship in supercruise sets
//             nothing.
//   AIWaitNearStation
//             (no fields). Where this machine has authority over the pilot
//             object: a formation duty (weight 1.0) holding the ship at a
//             drawn point 2500 m to 7500 m behind the outside end of the
//             pilot's creator station's docking bay nearest the ship, and
//             within 2500 m of its axis. Its list does no work; the stop
//             withdraws the duty.
//   PatrolHere
//             +4 the reference parameter's name, +8..+36 the names of the
//             parameters that may replace the first radius, second radius,
//             rate, weight, phase divisor and vector x, y, z, +40..+68
//             their defaults (f32). A patrol duty around the ship's start
//             transform, or around the reference object a handle
//             parameter names; the route is the "Patrol Route" text
//             parameter's. Parameters are looked up in the pilot object's
//             table, then its parents'; a record naming none looks up
//             nothing. It joins no list; the stop withdraws the duty.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/param_value.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/updating_activity.h"
#include "src/core/maths/matrix.h"

class GenericParamTable;
class ISpaceLocationAdmin;
class IUnitController;
class IAIPilot;
class ITacticSets;
class RandomService;

// The nearest of the location's stations to the ship (the first, then any
// strictly nearer one), when it lies nearer than range; false otherwise.
bool NearestStationWithin(const ISpaceLocationAdmin* admin, const GameObjectHandle& ship, float range,
                          GameObjectHandle* out);

class AIDockAtStation final : public UpdatingActivity<AIDockAtStation> {
 public:
  static constexpr const char* kClassName = "AIDockAtStation";
  static constexpr float kStationRange = 25000.0f;
  static constexpr float kCheckPeriod = 2.0f;
  AIDockAtStation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  bool DockingSet() const { return dockingSet_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  IUnitController* unit_ = nullptr;
  bool dockingSet_ = false;
  bool dockingSeen_ = false;
  float checkTimer_ = 0.0f;
};

class AIDocked final : public UpdatingActivity<AIDocked> {
 public:
  static constexpr const char* kClassName = "AIDocked";
  static constexpr float kLaunchWeight = 4.0f;
  AIDocked(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float WaitTime() const { return wait_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  GenericParamTable* table_ = nullptr;
  RandomService* random_ = nullptr;
  float wait_ = 0.0f;
};

class AIWaitNearStation final : public UpdatingActivity<AIWaitNearStation> {
 public:
  static constexpr const char* kClassName = "AIWaitNearStation";
  AIWaitNearStation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float) { return false; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
};

class PatrolHere final : public Activity {
 public:
  static constexpr const char* kClassName = "PatrolHere";
  static constexpr uint32_t kValueCount = 8;
  PatrolHere(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  // The named parameter of the pilot object, else of its nearest parent
  // that has it; null when none has.
  ParamValueRef Lookup(const char* name) const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  GenericParamTable* table_ = nullptr;
};
