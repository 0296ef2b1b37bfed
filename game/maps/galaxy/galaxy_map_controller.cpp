/*
 * Polls two input controls once per frame and turns a press into a state change. Start fetches the
 * controls and subscribes the pass, FrameUpdate takes the presses and GoTo asks the state machine,
 * while Stop and the destructor both leave through Leave.
 */
#include "game/maps/galaxy/galaxy_map_controller.h"

#include "engine/activities/code_state_machine.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/object_log.h"

namespace {

const UpdatePass<GalaxyMapController, &GalaxyMapController::updateSlot, float, &GalaxyMapController::FrameUpdate>
    kControllerPass;

}  // namespace

GalaxyMapController::GalaxyMapController(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr),
      machine_(owner != nullptr ? owner->LookupInterface<ICodeStateMachine>() : nullptr) {}

GalaxyMapController::~GalaxyMapController() { Leave(); }

void GalaxyMapController::Start() {
  if (input_ != nullptr) {
    back_.control = input_->GetControl(kBackControl);
    systemMap_.control = input_->GetControl(kSystemMapControl);
  }
  back_.takenThisFrame = false;
  systemMap_.takenThisFrame = false;
  // A second Start keeps the one subscription, and a failed one leaves the flag false, so Leave
  // has nothing to undo.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot, kControllerPass) != nullptr;
}

void GalaxyMapController::Stop() {
  Leave();
  back_.control.Reset();
  systemMap_.control.Reset();
}

void GalaxyMapController::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, kControllerPass);
  subscribed_ = false;
}

bool GalaxyMapController::Action::Take() {
  if (!control) return false;
  // A press made after this pass shows as presses 0 now and prevPresses 1 next frame, when it is
  // taken. One made before it is taken at once, and takenThisFrame then blocks its prevPresses
  // count next frame. Several presses in a frame count as one.
  const bool lastFrame = !takenThisFrame && control->prevPresses > 0;
  takenThisFrame = control->presses > 0;
  return takenThisFrame || lastFrame;
}

void GalaxyMapController::GoTo(uint32_t param, const char* action) {
  const StateRecord* state = ParamState(param);
  // The press has already been taken, so it is not tried again later.
  if (state == nullptr || machine_ == nullptr) {
    ObjectLogFormat(2, "GalaxyMapController: \"%s\" pressed with no state to go to", action);
    return;
  }
  ObjectLogFormat(3, "GalaxyMapController: \"%s\" leaves the galaxy map", action);
  machine_->GoToState(state);
}

bool GalaxyMapController::FrameUpdate(float seconds) {
  (void)seconds;
  // Both are taken so that neither press is left over for the next frame.
  const bool back = back_.Take();
  const bool systemMap = systemMap_.Take();
  if (back) {
    GoTo(0, kBackControl);
  } else if (systemMap) {
    GoTo(1, kSystemMapControl);
  }
  return false;
}
