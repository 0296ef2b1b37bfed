/*
 * Binds the star-system test view to an activity's life and to the player's controls. Start looks
 * up the galaxy's services, fetches the controls, subscribes the update pass and builds the first
 * menu; each update then turns control presses into the view's input and acts on the outcome it
 * answers. Stop and the destructor both shut the view down, since its system depends on the finder
 * held here.
 */
#include "game/devtools/test_star_system_construct.h"

#include "engine/activities/code_state_machine.h"
#include "engine/input/input_manager_interface.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"

const UpdatePass<TestStarSystemConstruct, &TestStarSystemConstruct::updateSlot_, float,
                 &TestStarSystemConstruct::UpdatePassStep>
    TestStarSystemConstruct::kUpdatePass;

// Answers an empty request when the owner, either galaxy interface or the name is missing, so
// callers test the result instead of handling an error. Start relies on this to try again later.
SystemRequestRef TestStarSystemConstruct::FindSol(IActivityOwner* owner) {
  if (owner == nullptr) return SystemRequestRef();
  auto* regions = owner->LookupInterface<IGalacticRegion>();
  auto* access = owner->LookupInterface<SystemAccess>();
  if (regions == nullptr || access == nullptr) return SystemRequestRef();
  const SystemAddress sol = regions->FindSystemByName("Sol");
  if (sol.Value() == 0) return SystemRequestRef();
  return access->GetSystem(sol);
}

// The view is a base and finder_ a member, so the view is constructed first and may only keep the
// finder's address at this point, not look anything up through it.
TestStarSystemConstruct::TestStarSystemConstruct(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), StarSystemTestView(&finder_, FindSol(owner)), finder_(owner) {
  if (owner != nullptr) {
    input_ = owner->LookupInterface<IInputManager>();
    SetGalaxy(owner->LookupInterface<SystemAccess>(), owner->LookupInterface<IGalacticRegion>());
  }
}

// Members are destroyed before bases, so leaving the shutdown to the view's own destructor would
// run it after finder_ had gone.
TestStarSystemConstruct::~TestStarSystemConstruct() {
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  // The system goes while the finder it was made on still stands.
  Shutdown();
}

// Interfaces are tested for being bound before they are asked whether they are ready. Each failed
// test reports its own reason, and the first one found ends the check.
bool TestStarSystemConstruct::IsReadyToStart(ReadinessReporter& reporter) {
  IActivityOwner* owner = Owner();
  if (owner == nullptr) return true;
  auto* access = owner->LookupInterface<SystemAccess>();
  auto* regions = owner->LookupInterface<IGalacticRegion>();
  if (access == nullptr) return reporter.AddReasonText("Waiting for interface ISystemAccess that isn't bound");
  if (!access->IsReady()) return reporter.AddReasonText("TestStarSystemConstruct: waiting for ISystemAccess to be ready");
  if (regions == nullptr) return reporter.AddReasonText("Waiting for interface IGalacticRegion that isn't bound");
  if (!regions->IsReady() || !regions->IsNamingReady()) {
    return reporter.AddReasonText("TestStarSystemConstruct: waiting for IGalacticRegion to be ready");
  }
  return true;
}

void TestStarSystemConstruct::Start() {
  // The galaxy may have come up after the activity was made: Sol and the
  // galaxy's services are looked up again.
  if (IActivityOwner* owner = Owner()) {
    if (!Request()) SetRequest(FindSol(owner));
    SetGalaxy(owner->LookupInterface<SystemAccess>(), owner->LookupInterface<IGalacticRegion>());
  }
  if (input_ != nullptr) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input_->GetControl(kControlNames[i]);
  }
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  // The low word comes first: parameters 5 and 1 make 0x100000005.
  seed = Param(0) | static_cast<uint64_t>(Param(1)) << 32;
  if (seed == 0) seed = 1;
  // Passing true asks for a generation along with the menus, so the request and the galaxy have to
  // be set by now.
  BuildMenu(true);
  started_ = true;
}

void TestStarSystemConstruct::Stop() {
  Shutdown();
  for (InputControlRef& control : controls_) control.Reset();
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  started_ = false;
}

bool TestStarSystemConstruct::UpdatePassStep(float dt) {
  // A control that was not found counts as not pressed. The indices below follow the order of
  // kControlNames, so a change to that list must be matched here.
  auto pressed = [this](uint32_t i) { return controls_[i] && controls_[i]->presses > 0; };
  StarSystemTestInput input;
  input.up = pressed(0);
  input.down = pressed(1);
  input.expand = pressed(2);
  input.collapse = pressed(3);
  input.select = pressed(4);
  input.cycleToNextMode = pressed(5);
  input.togglePlanets = pressed(6);
  input.startLogging = pressed(7);
  input.cycleRenderScale = pressed(8);
  if (Update(dt, input) == Outcome::kCycleToNextMode && Owner() != nullptr) {
    if (auto* machine = Owner()->LookupInterface<ICodeStateMachine>()) machine->GoToStateByName(kNextModeState);
  }
  return true;
}
