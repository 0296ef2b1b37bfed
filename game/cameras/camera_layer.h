// CameraLayer: one of the ten layers of a camera stack. Its entries are
// the cameras that joined it, in the order they were added; once a frame,
// at its order number in the camera hub, the layer blends them over its
// input camera (the output of the layer below, the stack's base camera or,
// at the bottom of a nested stack, the parent layer's input) into its
// output camera. Modes:
//   0 pick: the heaviest entry, or the input when it weighs no less;
//   1 blend, rotations by quaternion interpolation;
//   2 blend, rotations by interpolating Euler angles.
// Any other mode leaves the output alone.
//
// Owned by its stack; game thread. The layer's depth (1 plus the deepest
// entry, at least 1) is cached until an entry joins or leaves.
#pragma once

#include <cstdint>

#include "game/interfaces/camera_stack.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"

class CameraEntry;
class CameraStack;

enum CameraLayerMode : uint32_t {
  kCameraLayerPick = 0,
  kCameraLayerQuaternionBlend = 1,
  kCameraLayerEulerBlend = 2,
};

class CameraLayer {
 public:
  CameraLayer() = default;
  // Every remaining entry leaves the layer.
  ~CameraLayer();
  CameraLayer(const CameraLayer&) = delete;
  CameraLayer& operator=(const CameraLayer&) = delete;

  void Init(CameraStack* stack, uint32_t mode) {
    stack_ = stack;
    mode_ = mode;
  }

  // Appends the entry and takes it out of any other layer first.
  bool Add(CameraEntry* entry);
  // Takes every occurrence of the entry out, keeping the order of the rest.
  void Remove(CameraEntry* entry);

  // The blend of the entries over the input into the output.
  void Blend();
  // The camera-hub pass (the argument is not read).
  bool BlendPass(float);

  uint32_t Depth();
  void ClearDepthCache() { depthCached_ = false; }
  // The layer's depth is stale, and with it its stack's and every stack
  // the stack is nested in.
  void InvalidateDepth();
  // Entries at the order, the layer's own pass at order + depth - 1.
  void AssignOrder(uint32_t order);

  // Joining and leaving the camera hub.
  void Subscribe();
  void Unsubscribe();
  bool IsSubscribed() const { return subscribed_; }

  CameraStack* Stack() const { return stack_; }
  uint32_t Mode() const { return mode_; }
  const CameraSettings* Input() const { return input_; }
  void SetInput(const CameraSettings* input) { input_ = input; }
  CameraSettings& Output() { return output_; }
  const CameraSettings& Output() const { return output_; }
  uint32_t Order() const { return order_; }
  uint32_t EntryCount() const { return entries_.Count(); }
  CameraEntry* EntryAt(uint32_t i) const { return entries_[i]; }
  const SubscriberSlot& Slot() const { return slot_; }

  static const UpdatePassInvoker& Pass() { return kPass; }

 private:
  void BlendWeighted();

  SubscriberSlot slot_;
  CameraStack* stack_ = nullptr;
  bool subscribed_ = false;
  const CameraSettings* input_ = nullptr;
  oArray<CameraEntry*> entries_;
  uint32_t mode_ = kCameraLayerPick;
  CameraSettings output_;
  bool depthCached_ = false;
  uint32_t depth_ = 1;
  uint32_t order_ = 0;

  static const UpdatePass<CameraLayer, &CameraLayer::slot_, float, &CameraLayer::BlendPass> kPass;
};
