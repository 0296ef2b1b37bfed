// The two hardpoint state setters a ship's machines run.
//
// SetHardpointState: Start sets the owner's hardpoint (IHardpoint, found
// through the owner's provider chain) to the data's deploy state. Data: the
// state (i32). Never blocks. Class key 0x9e35951b, pool of 20.
//
// ChangeHardpointUnitState: Start sets every hardpoint of the ship's list
// (IShipModuleList) from the first to the last index, both included, to
// the data's state; it blocks while any hardpoint in that range reports
// another state. Indices without a hardpoint are skipped; bounds given the
// wrong way round are swapped. Data: first index, last index, state (three
// i32). Class key 0x72c65715, pool of 20.
//
// Without the interface neither does anything. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IHardpoint;
class IShipModuleList;

class SetHardpointState final : public Activity {
 public:
  static constexpr const char* kClassName = "SetHardpointState";
  static constexpr uint32_t kClassKey = 0x9e35951bu;
  static constexpr uint32_t kPoolElements = 20;

  SetHardpointState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IHardpoint* hardpoint_;
};

class ChangeHardpointUnitState final : public Activity {
 public:
  static constexpr const char* kClassName = "ChangeHardpointUnitState";
  static constexpr uint32_t kClassKey = 0x72c65715u;
  static constexpr uint32_t kPoolElements = 20;

  ChangeHardpointUnitState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override;

 private:
  // Calls visit(hardpoint) for each hardpoint in the range; stops when it
  // answers true and answers whether it did.
  template <class Visit>
  bool AnyInRange(Visit visit) const;

  const IShipModuleList* units_;
};
