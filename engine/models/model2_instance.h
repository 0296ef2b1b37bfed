// omModel2Instance: one model of a loaded model set placed in the world:
// its live, frame and previous-frame world matrices and scale, its pose
// source and the pose binding it shares with every instance of the same
// {model, inverse bind matrices, source}, an optional parent instance and
// bone, per-slot parameter vectors and visibility bytes. Instances are
// submitted per view and level to their omModel2Renderer.
//
// Threads: the owner writes the live matrix at any time; submissions may
// come from several threads (the renderer's lock guards the frame lists and
// stamps); construction, binding and destruction on the owner's thread
// while the renderer does not run its update.
// Bad input: a zero or non-finite scale is refused (the old scale divides
// the next one); a level past the model's levels is not submitted.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/model2_draw.h"
#include "engine/models/model2_records.h"

class omAnimPoseSource;
class omModel2Renderer;
class omModel2_Simulation;
struct Model2PoseBinding;
class omModel2Instance;

// One submission in a view's array of the renderer.
struct Model2Submission {
  omModel2Instance* instance;
  const omModel2Level* level;
  uint32_t levelIndex;
  uint32_t passMask;
  uint32_t layerCount;
};

// What a view collects for the renderer this frame: the submissions, the
// sorted entries of the pass last collected and the depth-sorted ones, and
// where drawing by technique group stopped.
struct Model2ViewContext {
  std::vector<Model2Submission> submissions;
  std::vector<Model2DrawEntry> entries;
  std::vector<Model2DrawEntry> depthSorted;
  size_t drawPosition = 0;
};

class omModel2Instance {
 public:
  static constexpr uint16_t kFollowParent = 0xFFFF;
  static constexpr uint32_t kPrivateSimulation = 0x10000;
  static constexpr uint32_t kAnimatedPose = 0x800000;

  omModel2Instance(omModel2Renderer* renderer, const omModel2Model* model, omAnimPoseSource* source, uint8_t value);
  virtual ~omModel2Instance();
  omModel2Instance(const omModel2Instance&) = delete;
  omModel2Instance& operator=(const omModel2Instance&) = delete;

  // Rows 0-2 of the live matrix times s / old scale; false (nothing
  // changes) for a zero or non-finite s.
  bool SetScale(float s);
  // Releases the old binding and binds the source (or none).
  void BindPoseSource(omAnimPoseSource* source);
  // Attaches to a parent instance's bone (kFollowParent: its world matrix).
  void SetParent(omModel2Instance* parentInstance, uint16_t bone);
  // Submits at a level with a pass mask and a layer count (-1: the
  // renderer's default).
  void SubmitAtLevel(Model2ViewContext* view, uint32_t levelIndex, uint32_t passMask, int32_t layerCount);
  // The first level at or after levelIndex whose part is present (the last
  // level at the most), all passes, the default layer count.
  void Submit(Model2ViewContext* view, uint32_t levelIndex);

  uint16_t ParentBone() const { return static_cast<uint16_t>(flags & 0xFFFF); }
  bool HasAnimatedPose() const { return (flags & kAnimatedPose) != 0; }
  // The slot's parameter vector of array a (0 or 1): (16, 16, 0, 0) when
  // the array is absent.
  const float* Parameters(uint32_t a, uint32_t slot) const;
  void SetParameters(uint32_t a, uint32_t slot, const float value[4]);

  float liveWorld[16];
  float scale = 1.0f;
  float frameWorld[16];
  float previousWorld[16];
  Model2PoseBinding* binding = nullptr;
  omModel2Renderer* renderer;
  const omModel2Model* model;
  const float* inverseBind = nullptr;
  omAnimPoseSource* source = nullptr;
  omModel2Instance* parent = nullptr;
  omModel2_Simulation* simulation = nullptr;
  std::vector<float> parameters[2];
  const uint8_t* visibility = nullptr;  // overrides the binding's bytes when set
  const Model2MaterialBlock* materials = nullptr;
  uint32_t passRecord = 0;  // the render object's per-pass record
  uint32_t worldStamp;
  uint32_t motionStamp;
  uint32_t flags;

 private:
  void ReleaseBinding();
  // The end of a world update: previous and frame matrices and stamps.
  void FinishWorldUpdate();
  friend class omModel2Renderer;
};
