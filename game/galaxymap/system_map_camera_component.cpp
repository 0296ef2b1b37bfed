/*
 * Connects the camera controller to the game object: it sets the starting view, feeds the
 * controller input each frame and answers queries about the result. Attaching fixes the parameters
 * and the first pose, and the readiness check adds the display's distance floor. Activation
 * fetches the controls, but frames are stepped only between EnterScene and LeaveScene or
 * deactivation.
 */
#include "game/galaxymap/system_map_camera_component.h"

#include <algorithm>

#include "engine/graphics/graphics_manager.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/camera_stack.h"
#include "game/maps/system/system_map_view.h"

const UpdatePass<SystemMapCamera, &SystemMapCamera::slot_, float, &SystemMapCamera::Update> SystemMapCamera::kPass;

SystemMapCamera::SystemMapCamera(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  controller_.approachRate = kApproachRate;
}

// Covers destruction while still subscribed, which would leave the frame update calling a dead
// object.
SystemMapCamera::~SystemMapCamera() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void SystemMapCamera::OnAttached() {
  if (auto* map = LookupInterface<ISystemMap>()) map->SetCamera(this);
  const auto* graphics = LookupInterface<IGraphicsManager>();
  // Must precede PlaceInitially, which reads the parameters filled here. Without a graphics
  // manager the display counts as not stereo.
  controller_.ReadParameters(graphics != nullptr && graphics->IsStereoEnabled(), value_);
  PlaceInitially();
}

void SystemMapCamera::PlaceInitially() {
  const GalaxyMapCameraParameters& p = controller_.Parameters();
  MapCameraState state;
  state.pitch = p.defaultPitch;
  state.yaw = p.defaultYaw;
  // An owner value of 0 gives systemDistance 4, raised to 8 on a flat display but kept on a stereo
  // one, whose range is 1 to 10.
  state.distance = std::clamp(p.systemDistance, p.minDistance, p.maxDistance);
  // With all three states equal there is no opening movement, and the transform is usable before
  // the first Advance.
  controller_.start = controller_.current = controller_.target = state;
  controller_.progress = 1.0f;
  controller_.transform = MapCameraController::Transform(state);
}

bool SystemMapCamera::ReadinessPhase1(ReadinessReporter& reporter) {
  const auto* view = LookupInterface<system_map::ISystemMapView>();
  if (view == nullptr) {
    return reporter.AddReason(Reason::InterfaceNotBound(system_map::ISystemMapView::kInterfaceName));
  }
  float scale = 0.0f;
  if (!view->MaxBodyScale(&scale)) {
    return reporter.AddReason(Reason::InterfaceOnObject(system_map::ISystemMapView::kInterfaceName,
                                                        GetOwner() != nullptr ? GetOwner()->Name().Text() : ""));
  }
  const auto* display = LookupInterface<IOculus>();
  controller_.ApplyDisplayDepth(display != nullptr && display->HasHmd(), kDisplayNear, kDisplayFar, scale);
  return true;
}

void SystemMapCamera::OnActivated() {
  auto* input = LookupInterface<IInputManager>();
  for (uint32_t i = 0; i < kControlCount; ++i) {
    // A missing input manager leaves the references empty, and Update reads those as 0.
    controls_[i] = input != nullptr ? input->GetControl(kControlNames[i]) : InputControlRef();
  }
}

void SystemMapCamera::OnDeactivated() {
  for (InputControlRef& control : controls_) control.Reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  controller_.hold = true;
}

void SystemMapCamera::EnterScene() {
  controller_.hold = false;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  entered_ = true;
}

void SystemMapCamera::LeaveScene() {
  // Without a preceding EnterScene this does nothing, so left_ is set only after a real entry.
  if (!entered_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  left_ = true;
  entered_ = false;
}

bool SystemMapCamera::InPass() const {
  const uint32_t state = slot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

bool SystemMapCamera::Update(float dt) {
  auto value = [this](Control which) { return controls_[which] ? controls_[which]->value : 0.0f; };
  SystemMapCameraController::Inputs& in = controller_.inputs;
  // All five inputs are overwritten before Advance, so no value carries over from the previous
  // frame.
  in.dolly = value(kDolly);
  in.translateX = value(kTranslateX);
  in.translateY = value(kTranslateY);
  in.pitch = value(kPitch);
  in.yaw = value(kYaw);
  oVector4 hovered = oVector4::Zero();
  controller_.hasFollowTarget = map_ != nullptr && map_->HoveredPosition(&hovered);
  if (controller_.hasFollowTarget) controller_.followTarget = hovered;
  controller_.Advance(dt);
  return false;
}

bool SystemMapCamera::ViewerPosition(oVector4* out) const {
  const auto* stacks = LookupInterface<ICameraStackService>();
  const ICameraStack* stack = stacks != nullptr ? stacks->FindStack(kViewName) : nullptr;
  const oMatrix44* transform = stack != nullptr ? stack->TopCameraTransform() : nullptr;
  // On failure out is left untouched, so callers must check the result.
  if (transform == nullptr) return false;
  *out = transform->Row(3);
  return true;
}

oVector4 SystemMapCamera::GetZoomFraction() const {
  // Measures the current distance, not the target: 19 in a range of 8 to 30 gives 11 / 22 = 0.5.
  // An empty or inverted range gives 0 instead of dividing by it.
  const float span = controller_.maxDistance - controller_.minDistance;
  const float fraction = span > 0.0f ? (controller_.current.distance - controller_.minDistance) / span : 0.0f;
  return oVector4(std::clamp(fraction, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
}
