// DriveKinematicCurve: moves one kinematic input and/or generic parameter
// of its owner from a start value to an end value between two times after
// Start, along a linear, sigmoid or power curve, written clamped to
// [-1, 1]. Started while the value is already part-way, it resumes from
// there. It is done (and its sound finished) once the computed value is
// within 0.001 of the end value; a drive whose start time is not before
// its end time holds the end value and is never done. Its sound follows
// the drive, and the owner's IKinematicAudioEvents hears the drive start,
// its sound value each frame and its finish (exactly once: at the end, or
// at Stop when interrupted).
//
// Definition words after the first: input name, parameter name, start
// value, start time, end value, end time (seconds), curve kind (0 linear,
// 1 sigmoid, 2 power), curve parameter 1 (a, or k), curve parameter 2 (b),
// sound definition.
//
// GenericParamDriveKinematicActivity: makes an input and/or parameter
// follow a source generic parameter, normalised over [source low, source
// high] and clamped to [0, 1], at most at its maximum rate (units per
// second; 0 or less: at once) until stopped. Its sound plays while the
// output is above 0.01. Definition words after the first: output input
// name, output parameter name, maximum rate, source parameter name, source
// low (also the source's value when it is missing), source high (not equal
// to low), sound definition. Game thread.
#pragma once

#include <cstdint>

#include "engine/input/response_curves.h"
#include "game/kinematics/kinematic_activity.h"
#include "game/kinematics/standin_driven_audio.h"
#include "src/core/app/factory_registry.h"

class IKinematicAudioEvents;

class DriveKinematicCurve final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "DriveKinematicCurve";
  static constexpr uint32_t kClassKey = ClassKeyOf("DriveKinematicCurve");
  static constexpr uint32_t kPoolElements = 64;
  static constexpr float kCloseEnough = 0.001f;

  enum Kind : int32_t { kLinear = 0, kSigmoid = 1, kPower = 2 };

  DriveKinematicCurve(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DriveKinematicCurve() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;

  float Elapsed() const { return elapsed_; }
  const StandInDrivenAudio& Sound() const { return sound_; }

 private:
  friend struct CurveDrivePasses;
  bool DriveStep(const float& dt);
  bool SoundStep(const float& dt);
  void Finish();
  // The forward curve's y at progress p; false for an unknown kind.
  bool Curve(float p, float* y) const;
  const char* InputName() const { return ParamName(0); }
  float From() const { return ParamFloat(2); }
  float StartTime() const { return ParamFloat(3); }
  float To() const { return ParamFloat(4); }
  float EndTime() const { return ParamFloat(5); }
  int32_t CurveKind() const { return static_cast<int32_t>(Param(6)); }

  SubscriberSlot driveSlot_;
  SubscriberSlot soundSlot_;
  IKinematicAudioEvents* events_;
  StandInDrivenAudio sound_;
  StandInDrivenAudio::Record record_;
  ResponseSCurve sigmoid_;
  ResponseExponent power_;
  float elapsed_ = 0.0f;
  float value_ = 0.0f;
};

class GenericParamDriveKinematicActivity final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "GenericParamDriveKinematicActivity";
  static constexpr uint32_t kClassKey = ClassKeyOf("GenericParamDriveKinematicActivity");
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kAudible = 0.01f;

  GenericParamDriveKinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GenericParamDriveKinematicActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
  bool IsBlocking() const override { return false; }
  float GetFloat() const override { return 0.0f; }
  void Stop() override;

  float Output() const { return output_; }
  const StandInDrivenAudio& Sound() const { return sound_; }

 private:
  friend struct CurveDrivePasses;
  bool DriveStep(const float& dt);
  bool SoundStep(const float& dt);

  SubscriberSlot driveSlot_;
  SubscriberSlot soundSlot_;
  StandInDrivenAudio sound_;
  StandInDrivenAudio::Record record_;
  float* source_ = nullptr;
  float output_ = 0.0f;
};
