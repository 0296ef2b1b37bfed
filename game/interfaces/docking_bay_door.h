// IDockingBayDoor: a docking bay door of a large vessel as the docking code
// of an approaching ship asks it. Points and the result vectors are in
// world space unless said otherwise. The opening is spanned by two marker
// nodes of the door's rig: the span is the absolute x and y differences of
// their world positions (zero while either is missing), the centre their
// midpoint (a missing marker counts as the door's place). A point is
// behind the opening when it lies strictly behind the first marker's plane
// (its third axis). The door's sequence values: 1 and 2 closed or closing,
// 3 and 4 open or opening. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/shapes.h"

class IKinematicRig;

class IDockingBayDoor {
 public:
  static constexpr const char* kInterfaceName = "IDockingBayDoor";

  virtual oVector4 OpeningSpan() const = 0;
  virtual oVector4 OpeningCentre() const = 0;
  // The centre in the frame of the vessel's rig.
  virtual oVector4 CentreInVesselFrame() const = 0;
  // The rig's footprint (the x and y extents of its bounds) fits the
  // span, either way round.
  virtual bool Fits(const IKinematicRig* rig) const = 0;
  virtual bool IsOpen() const = 0;
  virtual bool StartFlag() const = 0;
  virtual BoundInterface GetMachine() const = 0;
  virtual int32_t GetSettledState() const = 0;
  virtual int32_t* SettledStateAddress() = 0;
  virtual void SetSettledState(int32_t value) = 0;
  // The opening's centre minus the point.
  virtual oVector4 OffsetToCentre(oVector4 point) const = 0;
  // 0 unless behind the opening; else the distance to the centre over the
  // approach distance, at most 1.
  virtual float ApproachFactor(oVector4 point) const = 0;
  // Strictly inside the sphere of the door rig's bounds.
  virtual bool IsInCaptureSphere(oVector4 point) const = 0;
  virtual bool IsBehindOpening(oVector4 point) const = 0;
  virtual bool IsInsideAndBehind(oVector4 point) const = 0;
  // The box overlaps the approach corridor (200 m ahead of the door to
  // 300 m behind it, the span wide).
  virtual bool IsInCorridor(const oBox& box) const = 0;
  // Pushes a ship in the corridor away from the opening's walls.
  virtual void PushAway(const GameObjectHandle& ship, const oMatrix44& shipTransform) = 0;
  // The approach distance of the door's definition.
  virtual float DefinitionValue() const = 0;
  // The door's own rig.
  virtual const IKinematicRig* GetRigRecord() const = 0;

 protected:
  ~IDockingBayDoor() = default;
};
