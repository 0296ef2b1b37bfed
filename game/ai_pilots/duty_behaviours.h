// The AI behaviours whose work is one step: a duty the group's tactic sets
// get when they start (and lose when they stop), or one response on the
// first update. Each is an activity of the pilot object's state machines;
// its record's fields start at +4:
//
//   AIReactions      +4 reaction value (f32). A reaction duty (weight 0.5)
//                    for the pilot object; its list does no work.
//   AIMineAsteroids  +4 and +8 the two mining values (f32). A mining duty
//                    (weight 0.5) for the pilot object, given only on the
//                    machine with authority over a live pilot object; it
//                    joins no list.
//   AIPassThrough    +4 distance ahead (m), +8 arrival response, +28
//                    minimum and +32 maximum speed proportion. A formation
//                    duty (weight 0.5) through a point: the parameter
//                    "AIPassThrough:TargetXform" when the pilot has it
//                    (faced from the ship), else the distance ahead of the
//                    ship along its nose ("AIPassThrough:TargetPos" then
//                    holds it). The ship's "AIPassThrough:MaxSpeedProp"
//                    gets a speed proportion drawn in [minimum, maximum]
//                    (the maximum when the range is empty). While the ship
//                    is within 50 m of the point every pass performs the
//                    arrival response. Its second list (the frame shift)
//                    re-bases the point.
//   AIPerformActionConditional
//                    +4 entries (an arena slot of 32-byte entries), +8
//                    their count, +12 default response. The first update
//                    walks the entries: when an entry's condition (0 a
//                    station within 25 km, 1 the pilot has docked before,
//                    2 a lawless system with a station within 25 km; other
//                    kinds never hold) is as the entry wants it (held, or
//                    not held when inverted) and a draw falls below its
//                    chance, its response is performed; otherwise the
//                    default one. The behaviour then finishes.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"
#include "src/core/maths/matrix.h"

class GenericParamTable;
class IAIPilot;
class ILocationInformation;
class ISpaceLocationAdmin;
class ITacticSets;

class AIReactions final : public UpdatingActivity<AIReactions> {
 public:
  static constexpr const char* kClassName = "AIReactions";
  AIReactions(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float) { return false; }

 private:
  ITacticSets* tactics_ = nullptr;
};

class AIMineAsteroids final : public UpdatingActivity<AIMineAsteroids> {
 public:
  static constexpr const char* kClassName = "AIMineAsteroids";
  AIMineAsteroids(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float) { return false; }
  bool MiningSet() const { return mining_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  bool mining_ = false;
};

class AIPassThrough final : public UpdatingActivity<AIPassThrough> {
 public:
  static constexpr const char* kClassName = "AIPassThrough";
  static constexpr float kArrivalDistance = 50.0f;
  AIPassThrough(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIPassThrough() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);
  const oMatrix44& TargetTransform() const { return target_; }

 private:
  GenericParamTable* ShipTable() const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  GenericParamTable* table_ = nullptr;
  oMatrix44 target_ = oMatrix44::Identity();
  UpdateSlot shiftSlot_;
  static const UpdatePass<AIPassThrough, &AIPassThrough::shiftSlot_, const oMatrix44&, &AIPassThrough::FrameShift>
      kShiftPass;
};

class AIPerformActionConditional final : public UpdatingActivity<AIPerformActionConditional> {
 public:
  static constexpr const char* kClassName = "AIPerformActionConditional";
  static constexpr float kStationRange = 25000.0f;
  AIPerformActionConditional(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  bool Update(float dt);

 private:
  bool StationNear() const;
  bool Holds(uint32_t kind) const;

  IAIPilot* pilot_ = nullptr;
  GenericParamTable* table_ = nullptr;
  ILocationInformation* location_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
};
