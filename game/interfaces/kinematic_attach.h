// IKinematicAttach: an object that follows a named output (attach point)
// of another object's kinematic rig, and the three interfaces an attached
// object may offer or find around it: a transform source that places a
// parent rig which has no transform yet, and two receivers of the placed
// pose (whole, or relative to the parent). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"

class IKinematicAttach {
 public:
  static constexpr const char* kInterfaceName = "IKinematicAttach";

  // How the override matrix changes the placed pose.
  static constexpr int32_t kOverrideNone = 0;
  static constexpr int32_t kOverrideMultiply = 1;
  static constexpr int32_t kOverrideReplace = 2;

  // Stores the parent; while nothing is attached also takes the output, the
  // reference output (null for none) and the override mode, and attaches.
  virtual void AttachTo(const GameObjectHandle& parent, const KinematicOutput* output, const KinematicOutput* reference,
                        int32_t mode) = 0;
  virtual void SetAttachEnabled(bool enabled) = 0;
  // The attached output's world pose; the identity while detached.
  virtual oMatrix44 GetAttachWorldTransform() const = 0;
  // True once every attached object above is placed and this one is too.
  virtual bool IsAttachChainReady() = 0;
  // The ordering value of the per-frame placing.
  virtual void SetAttachOrder(uint32_t order) = 0;
  virtual bool IsAttached() const = 0;

 protected:
  ~IKinematicAttach() = default;
};

// The pose of an object's hierarchy that a parent rig without a transform
// takes before anything is attached to it.
class IKinematicTransformSource {
 public:
  static constexpr const char* kInterfaceName = "IKinematicTransformSource";

  virtual bool IsTransformReady() const = 0;
  virtual oMatrix44 GetSourceTransform() const = 0;

 protected:
  ~IKinematicTransformSource() = default;
};

// Takes the attached pose each time the object is placed (the attach
// component passes the weight -1 and the mode 1).
class IKinematicAttachReceiver {
 public:
  static constexpr const char* kInterfaceName = "IKinematicAttachReceiver";

  virtual void ReceiveAttachTransform(const oMatrix44& pose, float weight, int32_t mode) = 0;

 protected:
  ~IKinematicAttachReceiver() = default;
};

// Takes the parent's transform with the attached pose's position taken off
// its translation.
class IKinematicRelativeReceiver {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRelativeReceiver";

  virtual void ReceiveRelativeTransform(const oMatrix44& transform) = 0;

 protected:
  ~IKinematicRelativeReceiver() = default;
};
