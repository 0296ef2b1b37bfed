// CameraEntry: anything that contributes a camera to one layer of a camera
// stack (a camera activity, a nested stack). Every frame the layer reads
// each entry's weight and camera and blends them; the stack asks the
// entries for their depth when it orders its layers and tells each entry
// the order at which its camera pass must run.
//
// An entry is in at most one layer. Removing it (Remove, also done by its
// destruction) keeps the order of the layer's other entries and makes the
// stacks above it order themselves again. Game thread (the camera hub's).
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class CameraLayer;
class ICameraStack;
struct CameraSettings;

class CameraEntry {
 public:
  CameraEntry() = default;
  virtual ~CameraEntry();
  CameraEntry(const CameraEntry&) = delete;
  CameraEntry& operator=(const CameraEntry&) = delete;

  // The weight in lane 0.
  virtual void GetWeight(oVector4* out) const = 0;
  virtual const CameraSettings* GetCamera() const = 0;
  // 1 for a camera activity; a nested stack's total depth.
  virtual uint32_t GetDepth() = 0;
  virtual void SetOrder(uint32_t order) = 0;
  // The stack this entry stands for when it is a nested stack, else null
  // (a stack refuses an entry that would hold the stack itself).
  virtual ICameraStack* NestedStack() const { return nullptr; }

  // Leaves the layer (nothing when in none).
  void Remove();
  CameraLayer* Layer() const { return layer_; }

 private:
  friend class CameraLayer;
  CameraLayer* layer_ = nullptr;
};
