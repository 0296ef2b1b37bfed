// omAnimPoseSource: the abstract source of an animated pose that the model
// layer reads. The animation layer fills the front buffers (bone matrices
// in model space, float channels, flag channels) and says which are present
// in bufferFlags; the model renderer owns the list link, the frame stamp,
// the requests and the list of pose bindings that read the source.
//
// Threads: the renderer's fields change on the renderer's update thread
// (under its lock while submissions run); the front buffers are read there
// after the animation layer has finished the frame's pose.
#pragma once

#include <cstdint>

class omModelSkeleton;
struct Model2PoseBinding;

class omAnimPoseSource {
 public:
  enum : uint8_t {
    kBoneMatrices = 0x1,
    kFloatChannels = 0x2,
    kFlagChannels = 0x4,
  };

  // Stores the flags as SetBufferFlags does; the renderer's fields start
  // zero and the front pointers null.
  omAnimPoseSource(const omModelSkeleton* skeleton, uint8_t flags);
  virtual ~omAnimPoseSource() = default;
  omAnimPoseSource(const omAnimPoseSource&) = delete;
  omAnimPoseSource& operator=(const omAnimPoseSource&) = delete;

  // Once a frame from the renderer: the lowest requested level (-1 when
  // none) and the leading bones it needs.
  virtual void RequestBones(int32_t level, uint32_t boneCount) = 0;
  virtual bool IsReady() { return true; }
  virtual void Release() {}
  virtual void AddRef() {}

  // Stores the flags, clearing bit 1 when the skeleton has no float
  // channels (the low 15 bits of its second word are 0) and bit 2 when it
  // has no flag channels.
  void SetBufferFlags(uint8_t flags);

  // The renderer's fields.
  omAnimPoseSource* nextInFrame = nullptr;
  uint32_t frameStamp = 0;
  uint16_t requestedLevels = 0;
  uint16_t requestedBoneCount = 0;
  Model2PoseBinding* bindings = nullptr;
  // The animation layer's.
  const omModelSkeleton* skeleton;
  const float* frontBoneMatrices = nullptr;  // 4 x 4 f32 a bone, model space
  const float* frontFloats = nullptr;        // one f32 a float channel
  const uint8_t* frontFlags = nullptr;       // one byte a flag channel
  uint8_t bufferFlags = 0;
};
