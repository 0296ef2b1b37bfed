// The two components that own camera stacks.
//
// CameraStackComponent owns a top-level stack: its base camera (field of
// view, near, far and depth flag from the data) is the input of layer 0.
// It enters the stack in its own object's CameraStackService when bound,
// and in its object's CameraManager, which orders and runs it, when live.
//   Data: header, a second word, layer modes (a 32-bit slot to bytes and
//   their count), the stack's name (text slot), field of view in degrees,
//   near, far, and a word whose non-zero value sets the base camera's
//   first flag.
//
// NestedCameraStackComponent owns a stack that is an entry of a layer of
// another stack, found by name through the stack services of its object's
// ancestors. Its entry weighs the data's weight and stands for the stack's
// top camera; its bottom layer's input is the parent layer's input.
//   Data: header, a second word, layer modes (slot, count), own name,
//   parent stack name (text slots), parent layer index, weight.
//
// Records shorter than their layout, or whose slots lie outside the
// resource arena, make stacks with the null name and every layer in mode 0
// (reported once per class). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/cameras/camera_entry.h"
#include "game/cameras/camera_stack.h"
#include "src/core/memory/ptr32.h"

class ICameraManager;

struct CameraStackData {
  uint32_t header;
  uint32_t second;
  Ptr32<const uint8_t> modes;
  uint32_t modeCount;
  Ptr32<const char> name;
  float fieldOfViewDegrees;
  float nearDistance;
  float farDistance;
  uint32_t firstFlag;
};
static_assert(sizeof(CameraStackData) == 36);

struct NestedCameraStackData {
  uint32_t header;
  uint32_t second;
  Ptr32<const uint8_t> modes;
  uint32_t modeCount;
  Ptr32<const char> name;
  Ptr32<const char> parentName;
  uint32_t parentLayer;
  float weight;
};
static_assert(sizeof(NestedCameraStackData) == 32);

// Degrees to radians as the camera data reads them.
inline constexpr float kCameraDegreesToRadians = 0.017453292f;

// The layer modes of a record: null when the count's bytes do not lie in
// the arena.
const uint8_t* CameraLayerModes(Ptr32<const uint8_t> modes, uint32_t count);

class CameraStackComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "CameraStackComponent";
  static constexpr uint32_t kClassKey = 0xB42E6888u;
  static constexpr uint32_t kPoolElements = 20;

  CameraStackComponent(GameObject* owner, const void* data);
  ~CameraStackComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  CameraStack& Stack() { return stack_; }
  const CameraSettings& BaseCamera() const { return base_; }

  static std::atomic<bool> gShortDataReported;

 private:
  CameraStack stack_;
  ICameraManager* manager_ = nullptr;
  CameraSettings base_;
};

class NestedCameraStackComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "NestedCameraStackComponent";
  static constexpr uint32_t kClassKey = 0x1F77FCC7u;
  static constexpr uint32_t kPoolElements = 20;

  NestedCameraStackComponent(GameObject* owner, const void* data);
  ~NestedCameraStackComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  CameraStack& Stack() { return stack_; }
  CameraEntry& OwnEntry() { return entry_; }

  static std::atomic<bool> gShortDataReported;

 private:
  class StackEntry final : public CameraEntry {
   public:
    explicit StackEntry(NestedCameraStackComponent* owner) : owner_(owner) {}
    void GetWeight(oVector4* out) const override { *out = oVector4(owner_->weight_, 0.0f, 0.0f, 0.0f); }
    const CameraSettings* GetCamera() const override { return owner_->stack_.TopCamera(); }
    uint32_t GetDepth() override { return owner_->stack_.Depth(); }
    void SetOrder(uint32_t order) override { owner_->stack_.AssignOrders(order); }
    ICameraStack* NestedStack() const override { return &owner_->stack_; }

   private:
    NestedCameraStackComponent* owner_;
  };

  CameraStack stack_;
  StackEntry entry_{this};
  CameraSettings base_;
  oStringA parentName_;
  uint32_t parentLayer_ = 0;
  float weight_ = 0.0f;
};
