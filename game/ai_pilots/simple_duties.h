// The duties whose score is their weight or a constant: player control and
// the dummy (they yield to any higher score), wingman, formation and patrol
// (they yield only to a score more than 25 percent above theirs), and flee
// and flyby (a fixed 3.0 that any score above 1.5 beats). Their starts set
// the unit's named state; the parameter setters register a duty once its
// object exists. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/duty.h"
#include "src/core/maths/matrix.h"

class IShipControl;

// A duty of one key, one interrupt factor and one unit state.
class WeightedDuty : public Duty {
 public:
  WeightedDuty(IUnitController* unit, const char* name, uint32_t key, float factor, bool allLanes, const char* state);
  oStringA Name() const override { return oStringA(name_); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return key_; }
  oVector4 InterruptFactor(uint32_t) const override {
    return allLanes_ ? oVector4::Splat(factor_) : oVector4(factor_, 0.0f, 0.0f, 0.0f);
  }
  void Start() override { SetUnitState(state_); }
  void Stop() override {}

 private:
  const char* name_;
  uint32_t key_;
  float factor_;
  bool allLanes_;
  const char* state_;
};

class PlayerControlDuty final : public WeightedDuty {
 public:
  explicit PlayerControlDuty(IUnitController* unit)
      : WeightedDuty(unit, "Player control duty", 7, 1.0f, true, "PlayerShipControl") {}
};

class DummyDuty final : public WeightedDuty {
 public:
  explicit DummyDuty(IUnitController* unit) : WeightedDuty(unit, "Dummy duty", 7, 1.0f, true, "Inactive") {}
};

class WingmanDuty final : public WeightedDuty {
 public:
  explicit WingmanDuty(IUnitController* unit) : WeightedDuty(unit, "Wingman duty", 9, 0.8f, false, "FollowTarget") {}
  // Registers once the leader is going live or later, unless disabled.
  void SetLeader(const GameObjectHandle& leader, bool disabled);
  const GameObjectHandle& Leader() const { return leader_; }

 private:
  GameObjectHandle leader_;
};

class FormationDuty final : public Duty {
 public:
  explicit FormationDuty(IUnitController* unit);
  oStringA Name() const override { return oStringA("Formation duty"); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 6; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // "HoldDistanceFromTarget" when holding a distance, else "HoldAtTarget".
  void Start() override;
  void Stop() override { running_ = false; }
  // Registers when the handle is unset or its object is going live or
  // later, unless disabled.
  void SetReferenceObject(const GameObjectHandle& reference, bool disabled);

  bool IsRunning() const { return running_; }
  GameObjectHandle reference;
  oMatrix44 offset = oMatrix44::Identity();
  float referenceDistance = 0.0f;
  bool alignToTarget = false;
  bool holdDistance = false;
  float speed = -1.0f;

 private:
  bool running_ = false;
};

class PatrolDuty final : public Duty {
 public:
  explicit PatrolDuty(IUnitController* unit);
  oStringA Name() const override { return oStringA("Patrol duty"); }
  // The weight while the reference object is unset or going live or later.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // "Follow Patrol Position"; on the first start the point index becomes 0,
  // or with two or more points a process-wide counter modulo their count.
  void Start() override;
  void Stop() override {}

  int32_t PointIndex() const { return pointIndex_; }
  GameObjectHandle reference;
  uint32_t pointCount = 0;

 private:
  int32_t pointIndex_ = -1;
};

// Flee and flyby: 3.0 on every lane; while running, any challenger counts
// double.
class FleeDuty final : public Duty {
 public:
  FleeDuty(IUnitController* unit, IShipControl* control);
  oStringA Name() const override { return oStringA("Flee duty"); }
  oVector4 Evaluate(float) override { return oVector4::Splat(3.0f); }
  uint32_t Key() const override { return 4; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  // Clears the boost and writes 0 to the vertical, lateral and forward
  // demands.
  void Stop() override;
  float Timer() const { return timer_; }

 private:
  IShipControl* control_;
  float timer_ = 0.0f;
};

class FlybyDuty final : public Duty {
 public:
  explicit FlybyDuty(IUnitController* unit);
  oStringA Name() const override { return oStringA("Flyby duty"); }
  oVector4 Evaluate(float) override { return oVector4::Splat(3.0f); }
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  void Start() override { SetUnitState("Follow Flyby Position"); }
  void Stop() override {}
};
