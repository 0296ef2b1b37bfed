// SystemMapCamera: the system map object's camera component. It drives a
// SystemMapCameraController from the five camera controls ("CamDolly",
// "TranslateX", "TranslateY", "CamPitch", "CamYaw"), follows the body the
// map hovers until the player moves the camera, holds on a picked body,
// and answers the map as ISystemMapCamera.
//
// Attached, it registers with the map's ISystemMap and reads the map's
// settings (a stereo display from the graphics manager; SystemDistance
// from the component's value, SetValue, plus 4), then stands at the
// default pitch and yaw, SystemDistance from the origin. Its readiness
// waits for the view's largest body scale s; with a head-mounted display
// present the display's depth range (near, far) raises the minimum
// distance to max(far - near, 0) + s + 0.15. Entering the map's scene
// joins the frame pass; leaving it (only once entered) leaves the pass.
//
// Game thread (the map's frame update).
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/galaxymap/system_map_camera.h"
#include "game/interfaces/system_map.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class SystemMapCamera final : public ComponentBase, public ISystemMapCamera {
 public:
  static constexpr const char* kClassName = "SystemMapCamera";
  static constexpr uint32_t kClassKey = 0xD9117C11u;
  enum Control : uint32_t { kDolly, kTranslateX, kTranslateY, kPitch, kYaw, kControlCount };
  static constexpr const char* kControlNames[kControlCount] = {"CamDolly", "TranslateX", "TranslateY", "CamPitch",
                                                               "CamYaw"};
  // The head-mounted display's depth range: its tracking volume's planes.
  static constexpr float kDisplayNear = 2.425f;
  static constexpr float kDisplayFar = 10.0f;
  // How fast the approach to the hovered body grows (per second).
  static constexpr float kApproachRate = 1.0f;

  SystemMapCamera(GameObject* owner, const void* data);
  ~SystemMapCamera() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISystemMapCamera>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnAttached() override;
  // Binds the five controls (replacing any held ones).
  void OnActivated() override;
  // Lets the controls go and leaves the frame pass.
  void OnDeactivated() override;

  // The frame: the controls' values, the hovered body to follow, then the
  // controller's advance.
  bool Update(float dt);

  // The owner's value SystemDistance is made from.
  void SetValue(float value) { value_ = value; }

  // ISystemMapCamera.
  void RegisterMap(ISystemMapHover* map) override { map_ = map; }
  void EnterScene() override;
  void LeaveScene() override;
  bool IsCentred() const override { return controller_.centred; }
  oVector4 CurrentFocus() const override { return controller_.current.focus; }
  float CurrentDistance() const override { return controller_.current.distance; }
  oMatrix44 Transform() const override { return controller_.transform; }
  void FocusOn(const oVector4& position) override { controller_.SetTargetFocus(position); }
  bool ViewerPosition(oVector4* out) const override;
  oVector4 GetZoomFraction() const override;

  SystemMapCameraController& Controller() { return controller_; }
  bool Entered() const { return entered_; }
  bool Left() const { return left_; }
  bool InPass() const;

  SubscriberSlot slot_;
  static const UpdatePass<SystemMapCamera, &SystemMapCamera::slot_, float, &SystemMapCamera::Update> kPass;

 private:
  // Start, current and target at the default angles, SystemDistance from
  // the origin; the transform rebuilt.
  void PlaceInitially();

  SystemMapCameraController controller_;
  InputControlRef controls_[kControlCount];
  ISystemMapHover* map_ = nullptr;
  float value_ = 0.0f;
  bool entered_ = false;
  bool left_ = false;
};
