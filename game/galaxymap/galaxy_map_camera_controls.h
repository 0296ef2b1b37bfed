// GalaxyMapCameraControls: the galaxy map's camera component. It drives a
// GalaxyMapCameraController from the seven camera controls and answers the
// map as IGalaxyMapCamera. Opening the map (the start hook) binds the
// controls, focuses on the view's selected system (else its location, else
// the origin), decides whether to glide in from the home view (not while
// held; else when the in-game host has its object and ReopenResetTime
// seconds have passed since "lastGalaxyMapOpenTime" in the game's named
// values, which then becomes now), initialises the camera, publishes it to
// the view and joins the frame pass. Each frame the camera advances with
// the frame's inputs and the pad's snap pull, then publishes again.
//
// "lastGalaxyMapOpenTime" is a 64-bit float value (GalaxyMapOpenTime's
// kind): system-clock seconds (UTC), 64 bits on a stream.
//
// The description block is the controller's 96-byte parameter block, read
// once the component is attached; one that does not read whole leaves
// every parameter 0.
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/objects/param_value.h"
#include "game/galaxymap/map_camera_controller.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

// The named value's kind: one 64-bit float, 0 by default.
struct GalaxyMapOpenTime {
  using Type = double;
  static constexpr const char* kName = "lastGalaxyMapOpenTime";
  static const ParamKind& Kind();
};

class GalaxyMapCameraControls final : public ComponentBase, public IGalaxyMapCamera {
 public:
  static constexpr const char* kClassName = "GalaxyMapCameraControls";
  static constexpr uint32_t kClassKey = 0xEC6A0092u;
  enum Control : uint32_t { kPitch, kYaw, kCraning, kCrane, kDolly, kTranslateX, kTranslateY, kControlCount };
  static constexpr const char* kControlNames[kControlCount] = {"CamPitch", "CamYaw",     "CameraCraning", "CamCrane",
                                                               "CamDolly", "TranslateX", "TranslateY"};

  GalaxyMapCameraControls(GameObject* owner, const void* data);
  ~GalaxyMapCameraControls() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapCamera>(registry, this, clearing);
  }
  // The parameters read from the description block.
  void OnAttached() override;
  // The opening; and unsubscribing with the controls let go.
  void OnActivated() override;
  void OnDeactivated() override;

  // The frame pass (never leaves it).
  bool Update(float dt);
  // The eye to the view, and as its focus the current focus while the map
  // interface is in its focus-on-target mode, else the eye again.
  void Publish();

  // IGalaxyMapCamera.
  void FlyTo(const oVector4& point) override { controller_->FlyTo(point); }
  oVector4 CurrentFocus() const override { return controller_->current.focus; }
  bool IsMoving() const override { return controller_->IsMoving(); }
  bool IsFocusMoving() const override { return controller_->focusSpeed > 0.0f; }
  bool IsTransitionRunning() const override { return controller_->IsTransitionRunning(); }
  float SnapRadius() const override { return controller_->Parameters().snapRadius; }
  float CurrentDistance() const override { return controller_->current.distance; }
  void PlaceAndHold(const oVector4& point) override {
    controller_->PlaceAt(point);
    controller_->hold = true;
  }
  void ReleaseHold() override { controller_->hold = false; }
  bool GetTransform(oMatrix44* out) const override {
    *out = controller_->transform;
    return true;
  }
  // What the map's sound follows: the eye, the transition's progress, the
  // zoom fraction, the zoom input's rate as the speed, the focus speed as
  // the drift, the focus, yaw, pitch and zoom speeds as the four amounts,
  // the translation input's rate as the first input's value, the yaw and
  // pitch speeds as the second and third inputs' vectors, and whether the
  // camera moves.
  GalaxyMapCameraSound GetSoundState() const override;
  // The camera's four movements are its inputs: any speed above 0.
  bool IsAnyInputActive() const override { return controller_->IsMoving(); }

  // The system clock in seconds; tests set their own.
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
  GalaxyMapCameraController& Controller() { return *controller_; }
  bool InPass() const;

 private:
  oVector4 Eye() const { return controller_->transform.Row(3); }

  SubscriberSlot slot_;
  static const UpdatePass<GalaxyMapCameraControls, &GalaxyMapCameraControls::slot_, float,
                          &GalaxyMapCameraControls::Update>
      kPass;

  std::unique_ptr<GalaxyMapCameraController> controller_;
  InputControlRef controls_[kControlCount];
  std::function<double()> clock_;
};
