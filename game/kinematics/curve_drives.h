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
// DriveKinematicCurveMultiple: moves an input and/or parameter along a
// chain of segments {duration (seconds), end value, curve kind}, each from
// the previous one's end value (the first from the start value); kinds 0-2
// as above, kind 3 a cubic Bezier from (0, from) to (duration, end) whose
// outgoing slope, outgoing handle length, incoming slope and incoming
// handle length follow. A segment's curve parameters are the words after
// its own three (a, b; k; the four Bezier values). Values are written
// unclamped; a segment ends once the value is within 0.001 of its end, and
// the drive is done on the step after the last one ended. Started
// part-way, it finds the segment holding the value and resumes there.
// Definition words after the first: input name, parameter name, start
// value, segment list, segment count, sound definition.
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
#include "game/audio/driven_audio.h"
#include "game/kinematics/kinematic_activity.h"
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
  const DrivenAudio& Sound() const { return sound_; }
  // The sound's parameter record as last handed to it.
  const DrivenAudioInput& SoundRecord() const { return record_; }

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
  DrivenAudio sound_;
  DrivenAudioInput record_;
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
  const DrivenAudio& Sound() const { return sound_; }
  // The sound's parameter record as last handed to it.
  const DrivenAudioInput& SoundRecord() const { return record_; }

 private:
  friend struct CurveDrivePasses;
  bool DriveStep(const float& dt);
  bool SoundStep(const float& dt);

  SubscriberSlot driveSlot_;
  SubscriberSlot soundSlot_;
  DrivenAudio sound_;
  DrivenAudioInput record_;
  float* source_ = nullptr;
  float output_ = 0.0f;
};

class DriveKinematicCurveMultiple final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "DriveKinematicCurveMultiple";
  static constexpr uint32_t kClassKey = ClassKeyOf("DriveKinematicCurveMultiple");
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kBezier = 3;

  DriveKinematicCurveMultiple(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DriveKinematicCurveMultiple() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;

  uint32_t SegmentIndex() const { return index_; }
  float Elapsed() const { return elapsed_; }
  const DrivenAudio& Sound() const { return sound_; }
  // The sound's parameter record as last handed to it.
  const DrivenAudioInput& SoundRecord() const { return record_; }

 private:
  friend struct CurveDrivePasses;
  bool DriveStep(const float& dt);
  bool SoundStep(const float& dt);
  // Word i of the segment list (0 outside it).
  uint32_t Word(uint64_t i) const { return i < wordCount_ ? words_[i] : 0; }
  float WordFloat(uint64_t i) const;
  float Duration(uint32_t s) const { return WordFloat(uint64_t{s} * 3); }
  float End(uint32_t s) const { return WordFloat(uint64_t{s} * 3 + 1); }
  uint32_t Kind(uint32_t s) const { return Word(uint64_t{s} * 3 + 2); }
  // Curve parameter n of segment s (the words after its three).
  float Parameter(uint32_t s, uint32_t n) const { return WordFloat(uint64_t{s} * 3 + 3 + n); }
  float SegmentFrom(uint32_t s) const { return s == 0 ? ParamFloat(2) : End(s - 1); }
  BezierResponseCurve SegmentBezier(uint32_t s) const;
  // The value of segment s at the time t since it began; false for an
  // unknown kind.
  bool SegmentValue(uint32_t s, float t, float* value) const;
  void EndSound();

  SubscriberSlot driveSlot_;
  SubscriberSlot soundSlot_;
  DrivenAudio sound_;
  DrivenAudioInput record_;
  const uint32_t* words_ = nullptr;
  uint64_t wordCount_ = 0;
  uint32_t count_ = 0;
  uint32_t index_ = 0;
  float elapsed_ = 0.0f;
  float segmentStart_ = 0.0f;
  float value_ = 0.0f;
  float low_ = 0.0f, high_ = 0.0f, total_ = 0.0f;
};
