// GalaxyMapInputComponent: reads the galaxy map's buttons and pointer each
// frame and turns them into the view's requests (the pointer position, the
// centre select, drags as press and release, the home button) and the map
// interface's (the pointer shown or hidden); keeps whether the pad or the mouse drives the map and a
// blend that follows the camera's distance; and answers the camera and the
// view through IGalaxyMapInput.
//
// The front end's panel items are taken into a list on request (the front
// end's IFrontEndPanels fills it); while that list is held, the pad taking
// over cancels the map interface's text input. The list goes when asked and
// when the component stops.
//
// The near and far tests hold only while the map interface is in its state
// 4: the camera nearer than 30 LY (near) or 80 LY (far). The blend moves
// towards 0 below half the renderer's base radius r, (d - r/2) / r up to
// 1.5 r and 1 beyond, by (target - blend) x dt x 3 a frame without passing
// it.
//
// Game thread (its frame pass).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/galaxy_map_input.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class GalaxyMapInputComponent final : public ComponentBase, public IGalaxyMapInput {
 public:
  static constexpr const char* kClassName = "GalaxyMapInput";
  static constexpr uint32_t kClassKey = 0xE89600D9u;
  static constexpr float kNearThreshold = 30.0f;
  static constexpr float kFarThreshold = 80.0f;
  static constexpr float kBlendRate = 3.0f;
  static constexpr int32_t kMapState = 4;
  enum Control : uint32_t {
    kHome,
    kMouseLeft,
    kSelect,
    kCraning,
    kCrane,
    kMouseTranslate,
    kPadActive,
    kMouseActive,
    kKeyI,
    kUp,
    kDown,
    kLeft,
    kRight,
    kPreviousPanel,
    kNextPanel,
    kKeyY,
    kControlCount
  };
  static constexpr const char* kControlNames[kControlCount] = {"HomeButton",
                                                               "MouseLeft",
                                                               "UI_Select",
                                                               "CameraCraning",
                                                               "CamCrane",
                                                               "MouseTranslate",
                                                               "PadControlInputActive",
                                                               "MouseControlInputActive",
                                                               "Key_I",
                                                               "UI_Up",
                                                               "UI_Down",
                                                               "UI_Left",
                                                               "UI_Right",
                                                               "CyclePreviousPanel",
                                                               "CycleNextPanel",
                                                               "Key_Y"};

  GalaxyMapInputComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~GalaxyMapInputComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapInput>(registry, this, clearing);
  }
  // Binds the controls and joins the frame pass with navigation in use;
  // leaves it and lets the controls go.
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // IGalaxyMapInput.
  bool IsPadMode() const override { return padMode_; }
  bool IsNear() const override;
  bool IsFar() const override;
  float Blend() const override { return blend_; }
  bool IsCraning() const override;
  bool IsMapStateActive() const override;
  bool IsTranslating() const override;
  void SetNavigationUsed(bool used) override { navigationUsed_ = used; }
  void FillItemList() override;
  void ClearItemList() override;

  bool NavigationUsed() const { return navigationUsed_; }
  const std::vector<UIValueRef>& Items() const { return items_; }
  bool ListPending() const { return listPending_; }
  bool Dragging() const { return dragging_; }
  bool InPass() const;

 private:
  bool Pressed(Control which) const { return controls_[which] && controls_[which]->presses > 0; }
  bool Held(Control which) const { return controls_[which] && controls_[which]->down != 0; }
  float Value(Control which) const { return controls_[which] ? controls_[which]->value : 0.0f; }
  float CameraDistance() const;

  SubscriberSlot slot_;
  static const UpdatePass<GalaxyMapInputComponent, &GalaxyMapInputComponent::slot_, float,
                          &GalaxyMapInputComponent::Update>
      kPass;

  InputControlRef controls_[kControlCount];
  float pointerX_ = 0.0f;
  float pointerY_ = 0.0f;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  bool padMode_ = false;
  bool navigationUsed_ = false;
  bool dragging_ = false;
  bool listPending_ = false;
  float blend_ = 0.0f;
  std::vector<UIValueRef> items_;
};
