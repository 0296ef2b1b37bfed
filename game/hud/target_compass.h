// TargetCompass: the gauge movie's navigation compass. It points at the
// first of these that applies: the drive's jump destination while it
// charges for a jump (kind 2, once the destination is loaded), the drive's
// local destination while it charges towards one (3), the cockpit's target
// position while there is no destination or the destination is being
// arrived at (5, or 6 with the cockpit's flag), the destination (7), the
// cockpit's current target object (1); failing all, a point ahead in a
// location of another kind, or the star of the ship's system (1).
//
// The compass shows for every kind but 1. A new kind sends
// "SetCompassVisible" (and "HighlightCompass" when shown); while shown,
// "SetCompassData" goes every update with the unit direction in the
// ship's axes and the two destination flags. Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "src/core/maths/matrix_double.h"

class GaugePanelProxy;

namespace UIData {
// {"x", "y", "z"}.
UIValueRef MakeVector3(float x, float y, float z);
}  // namespace UIData

// What the compass reads of the drive, the destination, the cockpit and
// the galaxy; positions in the world.
class ICompassSource {
 public:
  virtual ~ICompassSource() = default;
  virtual bool DriveEngaged() const = 0;
  virtual int32_t DriveState() const = 0;
  // The drive's first (0) and second (1) destination flags.
  virtual bool DriveDestinationFlag(int32_t which) const = 0;
  // The jump destination's place, asking for it to load while it is not;
  // false until it is loaded.
  virtual bool JumpDestination(oVector3d* position) = 0;
  // False unless the drive reports a local destination.
  virtual bool LocalDestination(oVector3d* position) const = 0;
  // The current destination, whether it is being arrived at and where it
  // lies; false for none.
  virtual bool Destination(bool* arriving, oVector3d* position) const = 0;
  // The cockpit's target position and its flag; false for none.
  virtual bool CockpitTargetPosition(oVector3d* position, bool* flag) const = 0;
  // The cockpit's current target object's place; false for none.
  virtual bool CockpitTargetObject(oVector3d* position) const = 0;
  virtual int32_t OwnLocationKind() const = 0;
  virtual oVector3d StarPosition() const = 0;
  // The ship's position and its three orientation rows.
  virtual void OwnFrame(oVector3d* position, oVector3d rows[3]) const = 0;
};

class TargetCompass {
 public:
  struct Choice {
    int32_t kind = 1;
    oVector3d position{0.0, 0.0, 0.0};
    bool destination = false;
    bool second = false;
  };

  static Choice FindCompassTarget(ICompassSource& source);
  // After construction and binding: the next update sends the kind.
  void Reset() { kind_ = 0; }
  void Update(ICompassSource& source, GaugePanelProxy* gauge);
  int32_t Kind() const { return kind_; }

 private:
  int32_t kind_ = 0;
};
