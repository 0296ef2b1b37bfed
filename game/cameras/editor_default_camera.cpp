/*
 * Runs an editor view's camera from a free transform that is taken from the layer's input camera
 * at Start and replaces the input's transform in each camera pass. The constructor only gathers
 * services from the owner, and the later code tests the ones it uses for null. Start joins the
 * stack, subscribes the passes and activates a new input set; Stop takes these down again. The
 * input set turns named controls into flags and converts the cursor position to a bottom-up one.
 * The component runs apart from the activity and just records which camera is on top of the view's
 * stack.
 */
#include "game/cameras/editor_default_camera.h"

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/cameras/camera_activity.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_layer.h"
#include "game/interfaces/editor_view.h"
#include "game/interfaces/game_phase_hubs.h"

// The order must match the Control enum, because the constructor fills controls_[i] from name i:
// entry 7, for example, is both kCameraZoom and "oEditor_CameraZoom". A name out of place would
// silently swap two controls.
const char* const EditorInputActionSet::kControlNames[kControlCount] = {"oEditor_Select",
                                                                        "oEditor_Cancel",
                                                                        "oEditor_SelectionRemovalModifier",
                                                                        "oEditor_MultiSelectModifier",
                                                                        "oEditor_CameraModifier",
                                                                        "oEditor_CameraOrbit",
                                                                        "oEditor_CameraPan",
                                                                        "oEditor_CameraZoom",
                                                                        "oEditor_CameraFreeLook",
                                                                        "oEditor_CameraForward",
                                                                        "oEditor_CameraBackward",
                                                                        "oEditor_CameraStrafeLeft",
                                                                        "oEditor_CameraStrafeRight",
                                                                        "oEditor_CameraStrafeUp",
                                                                        "oEditor_CameraStrafeDown"};

const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::frameSlot_, float,
                 &EditorDefaultCameraActivity::FrameUpdate>
    EditorDefaultCameraActivity::kFramePass;
const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::cameraSlot_, float,
                 &EditorDefaultCameraActivity::CameraPass>
    EditorDefaultCameraActivity::kCameraPass;
const UpdatePass<EditorDefaultCameraActivity, &EditorDefaultCameraActivity::shiftSlot_, const oMatrix44&,
                 &EditorDefaultCameraActivity::OriginShift>
    EditorDefaultCameraActivity::kShiftPass;
const UpdatePass<EditorCameraComponent, &EditorCameraComponent::frameSlot_, float, &EditorCameraComponent::FrameUpdate>
    EditorCameraComponent::kFramePass;

// --- FreeCamera ---------------------------------------------------------------

void FreeCamera::SetDistance(float newDistance, bool keepFocus) {
  // Must run before distance is overwritten, as it needs the old value. With distance 10 and a new
  // distance of 4 the position moves 6 along the third row, so the focus point, now 4 ahead, stays
  // where it was.
  if (keepFocus) transform.translation = transform.translation + transform.rows[2] * (distance - newDistance);
  distance = newDistance;
}

// --- EditorInputActionSet -------------------------------------------------------

EditorInputActionSet::EditorInputActionSet(IInputWindowSource* window, IInputManager* controls,
                                           IInputActivation* activation)
    : windowSource_(window), input_(controls), activation_(activation) {
  if (windowSource_ != nullptr) window_ = windowSource_->InputWindow();
  if (input_ == nullptr) return;
  for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input_->GetControl(kControlNames[i]);
}

EditorInputActionSet::~EditorInputActionSet() {
  for (InputControlRef& control : controls_) control.Reset();
  // Covers a set that is destroyed while still active; after an explicit Deactivate this does
  // nothing.
  Deactivate();
}

void EditorInputActionSet::GetMousePosition(float* x, float* y) const {
  int32_t px = 0, py = 0;
  if (input_ == nullptr || !input_->GetCursorPosition(&px, &py, false)) {
    *x = 0.0f;
    *y = 0.0f;
    return;
  }
  // The cursor comes in measured from the top, so y is flipped: in a window 1080 high, a cursor at
  // 100 gives 980.
  const int32_t height = windowSource_ != nullptr ? windowSource_->WindowHeight(window_) : 0;
  *x = static_cast<float>(px);
  *y = static_cast<float>(height - py);
}

void EditorInputActionSet::SetMousePosition(float x, float y) {
  if (windowSource_ == nullptr) return;
  const int32_t height = windowSource_->WindowHeight(window_);
  // The same flip as in GetMousePosition, taken after the fraction is dropped: y 980.7 in a window
  // 1080 high becomes 980 and sets the cursor at 100.
  windowSource_->SetCursorPosition(window_, static_cast<int32_t>(x), height - static_cast<int32_t>(y));
}

void EditorInputActionSet::Activate() {
  // The active flag keeps activation and release paired: a second call does not activate the
  // window again, and without an activation service the set stays inactive.
  if (active_ || activation_ == nullptr) return;
  activation_->Activate(window_);
  active_ = true;
}

void EditorInputActionSet::Deactivate() {
  // active_ becomes true only when activation_ is not null, so the call below needs no test of its
  // own.
  if (!active_) return;
  activation_->Release(window_);
  active_ = false;
}

bool EditorInputActionSet::On(Control c) const {
  // The range test is needed because kControlCount is itself a Control value and would index one
  // past the array.
  const InputControl* record = c < kControlCount ? controls_[c].Record() : nullptr;
  return record != nullptr && record->down != 0;
}

bool EditorInputActionSet::SelectCount() const {
  const InputControl* record = controls_[kSelect].Record();
  return record != nullptr && record->presses != 0;
}

// --- EditorDefaultCameraActivity ----------------------------------------------

EditorDefaultCameraActivity::EditorDefaultCameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Both distances start from the data record; SetDistance later changes only distance, so
  // initialDistance keeps the configured value.
  free_.initialDistance = free_.distance = ParamFloat(0);
  mouseWatcher_.AddCode(kWatchedMouseControl);
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (owner == nullptr) return;
  window_ = owner->LookupInterface<IInputWindowSource>();
  controls_ = owner->LookupInterface<IInputManager>();
  view_ = owner->LookupInterface<IEditorView>();
  activation_ = owner->LookupInterface<IInputActivation>();
  stacks_ = owner->LookupInterface<ICameraStackService>();
  frameSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<PreFrameEndHub>()));
  // The shift hub is sought through the owner's object hierarchy, unlike the services above, so an
  // owner without a game object does not resolve it. Start tests the hub before subscribing.
  if (GameObject* object = owner->GetGameObject()) object->ResolveInHierarchy(shiftSlot_.hub);
}

EditorDefaultCameraActivity::~EditorDefaultCameraActivity() {
  // Repeats the unsubscribing done in Stop, so that an activity destroyed without a Stop leaves no
  // pass that would call into it.
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  actions_.reset();
  camera_.objectWeights.ClearReleasingKeys();
}

void EditorDefaultCameraActivity::GetWeight(oVector4* out) const { CameraActivityWeight(*this, out); }

void EditorDefaultCameraActivity::SetOrder(uint32_t order) {
  // The order given by the stack is used as the number of the hub list in which CameraPass runs.
  SubscriberSlot::MoveToList(cameraSlot_, gCameraHub, kCameraPass, static_cast<int32_t>(order));
}

void EditorDefaultCameraActivity::Start() {
  const char* name = view_ != nullptr ? view_->CameraStackName() : nullptr;
  ICameraStack* stack = stacks_ != nullptr && name != nullptr && name[0] != '\0' ? stacks_->FindStack(name) : nullptr;
  // The activity joins only if it is in no layer yet, which keeps a second Start from adding it
  // twice. Layer is asked again below because joining may have changed it.
  if (stack != nullptr && Layer() == nullptr) stack->AddEntry(kLayer, this);
  if (const CameraSettings* input = Layer() != nullptr ? Layer()->Input() : nullptr) {
    free_.transform = input->transform;
    // The focus is not kept here: the position has just been copied from the input camera, and
    // keeping the focus would move it whenever the old distance differs from the configured one.
    free_.SetDistance(ParamFloat(0), false);
  }
  if (frameSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::SubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  if (shiftSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  actions_ = std::make_unique<EditorInputActionSet>(window_, controls_, activation_);
  actions_->Activate();
}

void EditorDefaultCameraActivity::Stop() {
  // Destroying the set releases its controls and, through its destructor, the window activation;
  // the next Start builds a new one.
  actions_.reset();
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  Remove();
}

bool EditorDefaultCameraActivity::FrameUpdate(float) { return false; }

bool EditorDefaultCameraActivity::CameraPass(float) {
  const CameraSettings* input = Layer() != nullptr ? Layer()->Input() : nullptr;
  if (input == nullptr) return false;
  // The whole input is copied first and the transform replaced afterwards; in the other order the
  // copy would overwrite the free transform. Without an input camera the pass leaves camera_ as it
  // last was.
  camera_.Assign(*input);
  camera_.transform = free_.transform;
  return false;
}

bool EditorDefaultCameraActivity::OriginShift(const oMatrix44& shift) {
  camera_.transform = TransformFrame(camera_.transform, shift);
  // The free transform has to take the shift too, since the next CameraPass copies it over
  // camera_.transform and would otherwise undo the shift.
  free_.transform = camera_.transform;
  return false;
}

// --- EditorCameraComponent ------------------------------------------------------

EditorCameraComponent::EditorCameraComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

EditorCameraComponent::~EditorCameraComponent() { SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass); }

void EditorCameraComponent::OnActivated() {
  frameSlot_.BindHub(LookupInterface(InterfaceIdFor<PreFrameEndHub>()));
  if (frameSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(frameSlot_, kFramePass);
}

void EditorCameraComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass); }

bool EditorCameraComponent::FrameUpdate(float) {
  const auto* view = LookupInterface<IEditorView>();
  const auto* stacks = LookupInterface<ICameraStackService>();
  const char* name = view != nullptr ? view->CameraStackName() : nullptr;
  const ICameraStack* stack = stacks != nullptr && name != nullptr ? stacks->FindStack(name) : nullptr;
  // The pointer is borrowed from the stack and read anew each frame, so a view that names another
  // stack is followed on the next update. It becomes null when the view, its stack name, the
  // service or the stack is missing.
  seen_ = stack != nullptr ? stack->TopCamera() : nullptr;
  return false;
}
