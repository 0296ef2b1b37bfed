// KinematicJoint and IKinematicRigJoints: the joints of a rig that game
// code turns (a gimbal's yaw and pitch): each is the input its part
// follows, an angle in radians, with the range the rig's model gives it.
// Writers keep the joint's address for as long as the rig stays built.
// Game thread.
#pragma once

struct KinematicJoint {
  float value = 0.0f;
  float minimum = -3.14159265f;
  float maximum = 3.14159265f;
};

class IKinematicRigJoints {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigJoints";

  // The joint of that name; null when the rig has none or is not built.
  virtual KinematicJoint* FindJoint(const char* name) = 0;

 protected:
  ~IKinematicRigJoints() = default;
};
