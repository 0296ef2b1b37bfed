/*
 * Polls the bound controls and the cursor once a frame and passes the result on to the map's view
 * and interface, which are looked up afresh on each use and may be absent. Activation binds the
 * controls and joins the frame pass; deactivation undoes both and drops the item list. The queries
 * answer from the control records, the camera and the flags that Update leaves behind.
 */
#include "game/galaxymap/galaxy_map_input.h"

#include <algorithm>

#include "engine/input/input_manager_interface.h"
#include "game/interfaces/front_end_panels.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"

const UpdatePass<GalaxyMapInputComponent, &GalaxyMapInputComponent::slot_, float, &GalaxyMapInputComponent::Update>
    GalaxyMapInputComponent::kPass;

// Leaves the pass here too, so a component destroyed without OnDeactivated is not left subscribed.
GalaxyMapInputComponent::~GalaxyMapInputComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool GalaxyMapInputComponent::InPass() const {
  const uint32_t state = slot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

void GalaxyMapInputComponent::OnActivated() {
  // Without an input manager the controls stay unbound, and Pressed, Held and Value then read as
  // idle.
  if (auto* input = LookupInterface<IInputManager>()) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  navigationUsed_ = true;
  blend_ = 0.0f;
  dragging_ = false;
}

void GalaxyMapInputComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  for (InputControlRef& control : controls_) control.Reset();
  ClearItemList();
}

void GalaxyMapInputComponent::FillItemList() {
  if (auto* panels = LookupInterface<IFrontEndPanels>()) panels->FillItemList(&items_);
  navigationUsed_ = true;
  // Set even when no panels were found, so pending does not imply a filled list.
  listPending_ = true;
}

void GalaxyMapInputComponent::ClearItemList() {
  items_.clear();
  listPending_ = false;
}

float GalaxyMapInputComponent::CameraDistance() const {
  const auto* camera = LookupInterface<IGalaxyMapCamera>();
  // A missing camera counts as distance 0, which passes both the near and far tests in the map
  // state.
  return camera != nullptr ? camera->CurrentDistance() : 0.0f;
}

bool GalaxyMapInputComponent::IsMapStateActive() const {
  const auto* ui = LookupInterface<IGalaxyMapUI>();
  return ui != nullptr && ui->IsInState(kMapState);
}

bool GalaxyMapInputComponent::IsCraning() const { return Held(kCraning) || Value(kCrane) != 0.0f; }

bool GalaxyMapInputComponent::IsTranslating() const {
  return IsMapStateActive() && (padMode_ || Held(kMouseTranslate));
}

bool GalaxyMapInputComponent::IsNear() const { return IsMapStateActive() && CameraDistance() < kNearThreshold; }

bool GalaxyMapInputComponent::IsFar() const { return IsMapStateActive() && CameraDistance() < kFarThreshold; }

bool GalaxyMapInputComponent::Update(float dt) {
  auto* view = LookupInterface<GalaxyMapView>();
  auto* ui = LookupInterface<IGalaxyMapUI>();
  if (auto* input = LookupInterface<IInputManager>()) {
    int32_t x = lastX_, y = lastY_;
    // A resting cursor leaves the pointer position as it was.
    if (input->GetCursorPosition(&x, &y, false) && (x != lastX_ || y != lastY_)) {
      lastX_ = x;
      lastY_ = y;
      pointerX_ = static_cast<float>(x);
      pointerY_ = static_cast<float>(y);
    }
  }
  if (view != nullptr) view->SetPointerPosition(static_cast<int32_t>(pointerX_), static_cast<int32_t>(pointerY_));

  // Tests the flag as earlier frames or calls left it, before this frame's navigation keys and pad
  // state change it.
  if (Pressed(kSelect) && !navigationUsed_ && view != nullptr) view->SelectCentredSystem();
  // Moving onto a panel with the button held ends the drag; moving off again starts a new one.
  const bool drag = Held(kMouseLeft) && !(ui != nullptr && ui->IsPointerOverPanels());
  if (drag != dragging_) {
    dragging_ = drag;
    if (view != nullptr) drag ? view->PointerPressed() : view->PointerReleased();
  }
  if (Pressed(kHome) && view != nullptr) view->GoHome();
  for (Control key : {kUp, kDown, kLeft, kRight, kPreviousPanel, kNextPanel}) {
    if (Pressed(key)) navigationUsed_ = true;
  }
  // Runs after the key loop, so an active pad clears the flag even if a navigation key was pressed
  // this frame; it also wins over the mouse.
  if (Value(kPadActive) > 0.0f) {
    padMode_ = true;
    navigationUsed_ = false;
    if (listPending_ && ui != nullptr) ui->CancelTextInput();
  } else if (Value(kMouseActive) > 0.0f) {
    padMode_ = false;
  }
  if (ui != nullptr) ui->ShowPointer(!navigationUsed_);

  const auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  const float r = renderer != nullptr ? renderer->BaseRadius() : 0.0f;
  const float d = CameraDistance();
  float target = 1.0f;
  // With a base radius of 40, distance 40 gives (40 - 20) / 40 = 0.5. A radius of 0 takes neither
  // branch for distances from 0 up, so nothing divides by it.
  if (d < 0.5f * r) {
    target = 0.0f;
  } else if (d < 1.5f * r) {
    target = (d - 0.5f * r) / r;
  }
  const float step = (target - blend_) * dt * kBlendRate;
  // The limit matters on long frames: from 0 towards 0.5 with dt 0.5 the step is 0.75, cut to 0.5.
  blend_ = target > blend_ ? std::min(blend_ + step, target) : std::max(blend_ + step, target);
  blend_ = std::clamp(blend_, 0.0f, 1.0f);
  return false;
}
