// The camera of an editor view. EditorDefaultCameraActivity joins the top
// layer of the stack the view shows and contributes its free camera: it
// starts where the layer's input camera is, follows frame-of-reference
// shifts, and keeps the rest of the camera below it (field of view, clip
// planes). While it runs it holds an EditorInputActionSet, the fifteen
// editor controls and the window's mouse for the view's tool, and from
// construction it watches the mouse's control 10 (the wheel) for the tool.
// EditorCameraComponent goes with the view and only reads its stack.
//
// Data record: header word, distance (float). Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/input/control_watchers.h"
#include "engine/objects/component_base.h"
#include "game/cameras/camera_entry.h"
#include "game/interfaces/camera_stack.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class IEditorView;
class IInputActivation;
class IInputManager;
class IInputWindowSource;

// The free camera: a transform and the distance of its focus point along
// the third row. Keeping the focus while the distance changes moves the
// position by (old - new) along the third row.
struct FreeCamera {
  oMatrix44 transform = oMatrix44::Identity();
  float initialDistance = 0.0f;
  float distance = 0.0f;

  void SetDistance(float newDistance, bool keepFocus);
};

class EditorInputActionSet {
 public:
  enum Control : uint32_t {
    kSelect,
    kCancel,
    kSelectionRemovalModifier,
    kMultiSelectModifier,
    kCameraModifier,
    kCameraOrbit,
    kCameraPan,
    kCameraZoom,
    kCameraFreeLook,
    kCameraForward,
    kCameraBackward,
    kCameraStrafeLeft,
    kCameraStrafeRight,
    kCameraStrafeUp,
    kCameraStrafeDown,
    kControlCount
  };
  static const char* const kControlNames[kControlCount];

  // The controls are looked up by name (none without a controls source).
  EditorInputActionSet(IInputWindowSource* window, IInputManager* controls, IInputActivation* activation);
  // Releases the controls and the activation.
  ~EditorInputActionSet();
  EditorInputActionSet(const EditorInputActionSet&) = delete;
  EditorInputActionSet& operator=(const EditorInputActionSet&) = delete;

  // Window pixels measured from the bottom; (0, 0) when the input cannot
  // give the position.
  void GetMousePosition(float* x, float* y) const;
  void SetMousePosition(float x, float y);
  void Activate();
  void Deactivate();
  bool IsActive() const { return active_; }

  // The control's on flag.
  bool On(Control c) const;
  // The select control was pressed this frame.
  bool SelectCount() const;

 private:
  IInputWindowSource* windowSource_;
  uintptr_t window_ = 0;
  IInputManager* input_;
  IInputActivation* activation_;
  bool active_ = false;
  InputControlRef controls_[kControlCount];
};

class EditorDefaultCameraActivity final : public Activity, public CameraEntry {
 public:
  static constexpr const char* kClassName = "EditorDefaultCameraActivity";
  static constexpr uint32_t kClassKey = 0x8D3FA0C7u;
  static constexpr uint32_t kInstances = 20;
  static constexpr uint32_t kLayer = ICameraStack::kLayerCount - 1;
  // The mouse's control 10, which the view's tool reads through the watcher.
  static constexpr uint32_t kWatchedMouseControl = 0x0100000Au;

  EditorDefaultCameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EditorDefaultCameraActivity() override;

  void Start() override;
  void Stop() override;

  void GetWeight(oVector4* out) const override;
  const CameraSettings* GetCamera() const override { return &camera_; }
  uint32_t GetDepth() override { return 1; }
  void SetOrder(uint32_t order) override;

  FreeCamera& Free() { return free_; }
  EditorInputActionSet* InputActions() const { return actions_.get(); }
  bool ShiftPassSubscribed() const { return shiftSlot_.slot.GetState() != SubscriberSlot::kNone; }
  const PhysicalControl& MouseWatcher() const { return mouseWatcher_; }

 private:
  bool FrameUpdate(float);
  bool CameraPass(float);
  bool OriginShift(const oMatrix44& shift);

  UpdateSlot frameSlot_;
  SubscriberSlot cameraSlot_;
  UpdateSlot shiftSlot_;
  IInputWindowSource* window_ = nullptr;
  IInputManager* controls_ = nullptr;
  const IEditorView* view_ = nullptr;
  IInputActivation* activation_ = nullptr;
  const ICameraStackService* stacks_ = nullptr;
  CameraSettings camera_;
  FreeCamera free_;
  std::unique_ptr<EditorInputActionSet> actions_;
  PhysicalControl mouseWatcher_;

  static const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::frameSlot_, float,
                          &EditorDefaultCameraActivity::FrameUpdate>
      kFramePass;
  static const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::cameraSlot_, float,
                          &EditorDefaultCameraActivity::CameraPass>
      kCameraPass;
  static const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::shiftSlot_, const oMatrix44&,
                          &EditorDefaultCameraActivity::OriginShift>
      kShiftPass;
};

class EditorCameraComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "EditorCameraComponent";
  static constexpr uint32_t kClassKey = 0xA3F4315Du;
  static constexpr uint32_t kPoolElements = 1;

  EditorCameraComponent(GameObject* owner, const void* data);
  ~EditorCameraComponent() override;

  void OnActivated() override;
  void OnDeactivated() override;
  bool IsSubscribed() const { return frameSlot_.slot.GetState() != SubscriberSlot::kNone; }
  // The top camera of the stack the view names, as the last frame read it.
  const CameraSettings* SeenCamera() const { return seen_; }

 private:
  bool FrameUpdate(float);

  UpdateSlot frameSlot_;
  const CameraSettings* seen_ = nullptr;

  static const UpdatePass<EditorCameraComponent, &EditorCameraComponent::frameSlot_, float,
                          &EditorCameraComponent::FrameUpdate>
      kFramePass;
};
