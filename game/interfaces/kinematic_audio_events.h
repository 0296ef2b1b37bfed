// IKinematicAudioEvents: told about an object's kinematic drives as their
// sounds go: a drive of an input starts, its sound parameter takes a
// value, it finishes. Game thread.
#pragma once

class IKinematicAudioEvents {
 public:
  static constexpr const char* kInterfaceName = "IKinematicAudioEvents";

  virtual void DriveStarted(const char* input) = 0;
  virtual void DriveValue(const char* input, float value) = 0;
  virtual void DriveFinished(const char* input) = 0;

 protected:
  ~IKinematicAudioEvents() = default;
};
