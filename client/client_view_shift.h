// ClientViewShift: the frame-of-reference shifts the cameras have not yet
// caught up with. The camera hub writes the stacks' cameras once a frame,
// near its end; the entered location shifts its frame of reference at the
// frame's start. Between the two, a camera the hub wrote last frame is
// still in the old frame. The view shift follows the entered location's
// object shift hub and gathers each shift it runs; its own camera pass, in
// the camera hub after every stack and the stack services' default
// transforms, drops them again, since the hub has then written every camera
// in the new frame.
//
// Carry turns a camera the hub wrote into the current frame (the camera
// itself while no shift is pending). Following another location, or none,
// drops the pending shifts. A location whose object went has taken its hub
// with it: the view shift forgets that hub without touching it.
//
// Game thread.
#pragma once

#include <memory>

#include "engine/objects/game_object.h"
#include "src/core/maths/matrix.h"

class ClientViewShift {
 public:
  // The camera pass's order in the camera hub: after the stack services'.
  static constexpr int32_t kCameraPassOrder = 1025;

  ClientViewShift();
  ~ClientViewShift();
  ClientViewShift(const ClientViewShift&) = delete;
  ClientViewShift& operator=(const ClientViewShift&) = delete;

  // Follows the shift hub of the location's object (an unset or gone
  // handle, or an object without one: no hub).
  void Follow(const GameObjectHandle& location);
  // True while a shift has come since the camera hub last ran.
  bool Pending() const { return pending_; }
  // The shifts since then, as one transform (identity while none is).
  const oMatrix44& Shift() const { return shift_; }
  // The camera carried into the current frame.
  oMatrix44 Carry(const oMatrix44& camera) const;

 private:
  struct HubSlot;
  struct CameraSlot;
  void Gather(const oMatrix44& shift);
  void Drop();

  std::unique_ptr<HubSlot> hubSlot_;
  std::unique_ptr<CameraSlot> cameraSlot_;
  GameObjectHandle followed_;
  oMatrix44 shift_ = oMatrix44::Identity();
  bool pending_ = false;
};
