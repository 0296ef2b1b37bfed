// Readers of one animation at one position {frameA, frameB, fraction}: the
// channel sampler (rotations, vectors, scales, floats and flags, through the
// raw or the quantised operation table) and the curve reader (plain, angle
// and event curves), with the motion vector, single curve and event-curve
// scans built on them.
//
// The caller chooses the blending entries when frameA and frameB differ and
// the frameA-only entries when they are equal. Channel indices are not
// checked: callers keep them inside the animation's counts.
//
// Threads: a sampler is owned by one node or source and read by its
// instance's Animate job; block counts change atomically.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_maths.h"

struct omAnimation;
struct omAnimKeyBlock;
struct omAnimSampler;

struct omAnimScale {
  omAnimQuat rotation;
  omAnimVector vector;
};

// A channel cursor: the sampler and the first channel read.
struct omAnimChannel {
  const omAnimSampler* sampler;
  uint32_t first;
};

// The sampler's operation table, in its fixed order: pairs {one, many};
// each kind but flags has a blending pair and a frameA-only pair. The
// entries no caller uses answer nothing, 0 or false.
struct omAnimSamplerOps {
  void (*Init)(omAnimSampler& sampler);
  void (*SetFrames)(omAnimSampler& sampler);
  void (*CopyFrom)(omAnimSampler& sampler, const omAnimSampler& other);
  void (*Shutdown)(omAnimSampler& sampler);
  omAnimQuat (*RotationLerp)(const omAnimChannel& channel);
  void (*RotationLerpMany)(const omAnimChannel& channel, omAnimQuat* out, uint32_t count);
  omAnimQuat (*Rotation)(const omAnimChannel& channel);
  void (*RotationMany)(const omAnimChannel& channel, omAnimQuat* out, uint32_t count);
  omAnimVector (*VectorLerp)(const omAnimChannel& channel);
  void (*VectorLerpMany)(const omAnimChannel& channel, omAnimVector* out, uint32_t count);
  omAnimVector (*Vector)(const omAnimChannel& channel);
  void (*VectorMany)(const omAnimChannel& channel, omAnimVector* out, uint32_t count);
  omAnimScale (*ScaleLerp)(const omAnimChannel& channel);
  void (*ScaleLerpMany)(const omAnimChannel& channel, omAnimScale* out, uint32_t count);
  omAnimScale (*Scale)(const omAnimChannel& channel);
  void (*ScaleMany)(const omAnimChannel& channel, omAnimScale* out, uint32_t count);
  float (*FloatLerp)(const omAnimChannel& channel);
  void (*FloatsLerp)(const omAnimChannel& channel, float* out, uint32_t count);
  float (*Float)(const omAnimChannel& channel);
  void (*Floats)(const omAnimChannel& channel, float* out, uint32_t count);
  bool (*Flag)(const omAnimChannel& channel);
  void (*Flags)(const omAnimChannel& channel, uint8_t* out, uint32_t count);
};

extern const omAnimSamplerOps RawSamplerOps;
extern const omAnimSamplerOps QuantisedSamplerOps;

struct omAnimSampler {
  const omAnimSamplerOps* ops = nullptr;
  const omAnimation* anim = nullptr;
  float fraction = 0.0f;
  int32_t frameA = 0;
  int32_t frameB = 0;
  omAnimKeyBlock* blockA = nullptr;  // quantised: the blocks of frameA and frameB
  omAnimKeyBlock* blockB = nullptr;

  omAnimSampler() = default;
  omAnimSampler(const omAnimSampler&) = delete;
  omAnimSampler& operator=(const omAnimSampler&) = delete;
  ~omAnimSampler() { Detach(); }

  // Sets the sampler up for animation (null detaches): the table by its
  // quantisation pointer, then Init.
  void Attach(const omAnimation* animation);
  // Shuts the current table down and forgets the animation.
  void Detach();
  // Takes position and, through SetFrames, the blocks it needs.
  void SetPosition(const omAnimPosition& position);
  // Copies other (nothing when it is this sampler): shuts this one down,
  // copies the animation and position, Init, then CopyFrom.
  void Assign(const omAnimSampler& other);

  omAnimChannel Channel(uint32_t first) const { return {this, first}; }
  bool Blends() const { return frameA != frameB; }
};

// The curve reader: plain, angle and frameA-only tables of {Value, Values}.
struct omAnimCurveReader;
struct omAnimCurveOps {
  float (*Value)(const omAnimCurveReader& reader);
  void (*Values)(const omAnimCurveReader& reader, float* out, uint32_t count);
};
extern const omAnimCurveOps CurveLerpOps;
extern const omAnimCurveOps AngleCurveLerpOps;
extern const omAnimCurveOps CurveFrameOps;

struct omAnimCurveReader {
  uint32_t word = 0;
  const omAnimCurveOps* ops = nullptr;
  const omAnimation* anim = nullptr;
  float fraction = 0.0f;
  int32_t frameA = 0;
  int32_t frameB = 0;
  uint32_t channel = 0;  // first curve read

  // A reader at position: CurveLerpOps (AngleCurveLerpOps for angle) when
  // the frames differ, CurveFrameOps when they are equal.
  static omAnimCurveReader At(const omAnimation& animation, const omAnimPosition& position, uint32_t channel,
                              bool angle = false);
  float Value() const { return ops->Value(*this); }
  void Values(float* out, uint32_t count) const { ops->Values(*this, out, count); }
};

// The motion vector of descriptor (bits 0-15 the first curve, 16-19 x, y,
// z and angle present): (x, y, z, angle), absent components 0 and taking no
// curve.
omAnimVector EvaluateMotionVector(const omAnimPosition& position, const omAnimation& animation, uint32_t descriptor);

// One fired event.
struct AnimEventRecord {
  uint16_t eventId;  // the event curve's name
  uint16_t param1;
  uint16_t param2;  // the handler key
  uint16_t tag;
  float value;    // the curve at the new position
  uint32_t code;  // crossing code 0 to 3
  uint8_t byteTag;
  uint8_t forward;
  float weight;       // 1 when written
  float localWeight;  // -1 when written
  uint16_t nodeName;  // empty (0) when written
};

// Appends an event for each event curve whose value crossed between the
// two positions (nothing when they are equal or there are no event curves).
void ScanEventCurves(std::vector<AnimEventRecord>& events, const omAnimation& animation, const omAnimPosition& from,
                     const omAnimPosition& to, uint8_t byteTag, uint32_t direction, uint16_t tag);
