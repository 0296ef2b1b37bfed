// A ship's landing gear: the gear parts of its model (LandingGearPart),
// which add themselves to the ship's gear set (LandingGearSet) and are
// told to deploy and retract by it, and the two states a gear module is
// set to by name ("Up", "Down") through its control. Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/named_value_table.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {
class Shape;
}

// How a gear part's collision shape joins the ship's: a count (a part
// whose count is 0 has no shape to add) and the material, the child's
// collision filter.
struct GearShapeDescription {
  uint32_t count = 0;
  uint32_t category = 0xFFFFFFFFu;
  uint32_t mask = 0xFFFFFFFFu;
};

class LandingGearControl;

class LandingGearPart {
 public:
  // The part's state: retracted, a state without collision; any other
  // value is extended or moving.
  static constexpr int32_t kRetracted = 0;
  static constexpr int32_t kNoCollision = 1;
  virtual int32_t GetGearState() const = 0;
  virtual void SetDeployed(bool deployed) = 0;
  virtual bool IsDeployed() const = 0;
  virtual bool IsDeploying() const = 0;
  // Null when the part has no collision shape.
  virtual oPhysics::Shape* GetCollisionShape() const = 0;
  virtual GearShapeDescription GetShapeDescription() const = 0;
  virtual oMatrix44 GetWorldTransform() const = 0;

 protected:
  ~LandingGearPart() = default;
};

// The ship's gear set (what other code asks of the landing gear: whether
// it is down).
class LandingGearSet {
 public:
  static constexpr const char* kInterfaceName = "LandingGearSet";
  virtual void AddGear(LandingGearPart* gear) = 0;
  // A gear that is not in the set is ignored.
  virtual void RemoveGear(LandingGearPart* gear) = 0;
  // The gear modules fitted to the ship join and leave the set while they
  // are live (a set that drives only its parts ignores them).
  virtual void AddGearModule(LandingGearControl* gear) { (void)gear; }
  virtual void RemoveGearModule(LandingGearControl* gear) { (void)gear; }
  // False for an empty set.
  virtual bool AllGearsDeployed() const = 0;
  virtual bool AllGearsDeploying() const = 0;

 protected:
  ~LandingGearSet() = default;
};

// The fitted landing-gear module's control: set to a LandingGearState
// (0 "Up", 1 "Down"; other values request nothing), and what the module
// is doing: its state's value (2 while between the two), whether it is
// fully down, whether it is moving, and its reference node relative to the
// ship's rig.
class LandingGearControl {
 public:
  static constexpr const char* kInterfaceName = "LandingGearControl";
  virtual void SetGearState(int32_t state) = 0;
  virtual int32_t GetStateValue() const { return 2; }
  // The value the gear activity was started with.
  virtual void SetRequestedValue(int32_t value) { (void)value; }
  virtual bool IsDown() const { return false; }
  virtual bool IsMoving() const { return false; }
  virtual void GetReferenceTransform(oMatrix44* out) const { *out = oMatrix44::Identity(); }

 protected:
  ~LandingGearControl() = default;
};

// "Up" 0, "Down" 1 (any letter case); any other name 2.
extern const NamedValueTable kLandingGearState;
