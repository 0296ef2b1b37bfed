/*
 * Decides which duty flies one AI ship and passes control between duties. TakeControl puts the
 * built-in duty in charge and joins the update hub; from then on each Update lets choice_ pick
 * among the offered duties, and HandBack returns to the built-in one when the running duty
 * withdraws or lets go. The shared state is choice_.running, and while it is null Update does
 * nothing. Authority gates the start of all this, so it has to be recorded at attach before
 * activation asks for it.
 */
#include "game/ai_groups/unit_controller.h"

#include <new>

#include "engine/activities/state_machine_host.h"
#include "engine/devtools/debug_message_service.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<UnitController, &UnitController::slot_, float, &UnitController::Update> UnitController::kPass;

namespace unit_controller_detail {

void Paint(Duty* duty, uint32_t colour) {
  if (duty == nullptr) return;
  if (DebugLabelValueRow* row = duty->Display()) row->SetSharedInt(colour);
}

}  // namespace unit_controller_detail

UnitController::UnitController(GameObject* owner, const void* data) : ComponentBase(owner, data), idle_(this) {
  // The choice gets the built-in duty as its fallback here, but that duty is first started in
  // TakeControl.
  choice_.builtIn = &idle_;
  // A failed allocation leaves the node empty, which is why each later use tests stateNode_.Get()
  // first.
  stateNode_ = new (std::nothrow) DebugLabelValueRow(DebugLabelValueRow::Value::kText);
  if (DebugLabelValueRow* row = stateNode_.Get()) {
    row->SetTextC("State");
    row->SetSharedFloat(10.0f);
    row->SetValueSize(15.0f);
    row->SetSharedInt(Duty::kGrey);
  }
}

UnitController::~UnitController() {
  // Leaving the update list comes first, so that no frame's pass reaches a controller whose duties
  // are already cleared.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // Duties that outlive the unit must not call back into it.
  choice_.offered.Clear();
  choice_.running = nullptr;
  if (DebugLabelValueRow* row = stateNode_.Get()) row->DetachFromParent();
}

void UnitController::SetState(const char* name) {
  if (!authority_ || name == nullptr) return;
  machine_.Invoke(name);
}

bool UnitController::IsInState(const char* name) const {
  // The name alone is not enough: a machine that has the state but has not settled in it yet
  // answers false.
  return name != nullptr && machine_.MatchesName(name) && machine_.HasSettled();
}

const char* UnitController::GetState() const { return machine_.GetName(); }

void UnitController::AddMotivation(Duty* duty) {
  // The built-in duty is refused because choice_ already holds it apart from the offered ones; the
  // scan below keeps a duty from being offered twice.
  if (duty == nullptr || duty == &idle_) return;
  for (uint32_t i = 0; i < choice_.offered.Count(); ++i) {
    if (choice_.offered[i] == duty) return;
  }
  choice_.offered.Append(duty);
  if (display_ == nullptr || duty->Display() == nullptr) return;
  if (DebugLayoutNode* root = display_->GetRoot(0).Get()) {
    root->AddChild("Motivations", DebugRef<DebugMessageNode>(duty->Display()));
  }
}

void UnitController::RemoveMotivation(Duty* duty) {
  if (duty == nullptr) return;
  if (DebugLabelValueRow* row = duty->Display()) row->DetachFromParent();
  // Control goes back before the duty leaves the list, so running never points at a withdrawn
  // duty.
  if (choice_.running == duty) HandBack();
  choice_.offered.Remove(duty);
  // A duty being destroyed leaves the last choice's scores (a withdrawn one
  // that lives on stays shown there until the next choice).
  for (uint32_t i = choice_.lastScores.Count(); duty->IsUnwinding() && i > 0; --i) {
    // Counting down from the end keeps the indices still to be visited valid after an erase.
    if (choice_.lastScores[i - 1].duty == duty) choice_.lastScores.EraseAt(i - 1);
  }
}

void UnitController::ReleaseControl(Duty* duty) {
  Duty* running = choice_.running;
  if (running == nullptr) return;
  // A duty can release only its own control, so a late call from one that no longer runs changes
  // nothing. Null releases whichever offered duty runs, and does nothing while the built-in one
  // flies.
  if (running == duty || (duty == nullptr && running != &idle_)) HandBack();
}

void UnitController::HandBack() {
  Duty* running = choice_.running;
  // A duty that is being destroyed gets no Stop, and previousName then keeps the name recorded
  // before.
  if (running != nullptr && !running->IsUnwinding()) {
    unit_controller_detail::Paint(running, Duty::kGrey);
    choice_.previousName = running->Name();
    running->Stop();
  }
  choice_.running = &idle_;
  idle_.Start();
  unit_controller_detail::Paint(&idle_, Duty::kWhite);
}

bool UnitController::HasMotivationNamed(const char* text) const {
  if (text == nullptr) return false;
  for (uint32_t i = 0; i < choice_.offered.Count(); ++i) {
    // A match anywhere in the name counts, so "Flight" would find an offered duty named
    // "IdleFlight2". The built-in duty is not in this list and is never found.
    if (choice_.offered[i]->Name().FindCString(text) >= 0) return true;
  }
  return false;
}

bool UnitController::IsPolice() const {
  return pilot_ != nullptr && pilot_->GetDefaultState().FindCStringNoCase("Police") >= 0;
}

bool UnitController::Update(float dt) {
  if (choice_.running == nullptr) return false;
  choice_.Choose(dt);
  return false;
}

void UnitController::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IUnitController>(registry, this, clearing);
  RegisterInterface<IAIEngagement>(registry, this, clearing);
}

void UnitController::RegisterVariables(MessageDispatcher&) {
  if (IStateMachineHost* machines = LookupInterface<IStateMachineHost>()) {
    machines->GetMachine(machine_, kStateMachineName);
  }
}

void UnitController::OnAttached() {
  display_ = LookupInterface<IDebugMessages>();
  if (display_ != nullptr && stateNode_.Get() != nullptr) {
    if (DebugLayoutNode* root = display_->GetRoot(0).Get()) {
      root->AddChild("CSM", DebugRef<DebugMessageNode>(stateNode_.Get()));
    }
  }
  // Recorded whether or not there is a debug display, since OnActivated and SetState depend on it.
  authority_ = GetOwnerHandle().HasLocalAuthority();
}

void UnitController::TakeControl() {
  // The built-in duty runs before the subscription below, so the first Update already finds a
  // running duty to compare against.
  choice_.running = &idle_;
  idle_.Start();
  unit_controller_detail::Paint(&idle_, Duty::kWhite);
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void UnitController::OnActivated() {
  if (authority_) TakeControl();
}

void UnitController::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (choice_.running == &idle_) choice_.running = nullptr;
  if (DebugLabelValueRow* row = stateNode_.Get()) row->DetachFromParent();
}

void UnitController::OnAuthorityGained() {
  // Set even when the owner is not live yet, so that a later OnActivated takes control.
  authority_ = true;
  if (GetOwnerHandle().IsLive()) TakeControl();
}

void UnitController::OnAuthorityLost() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (Duty* running = choice_.running) {
    if (running != &idle_ && !running->IsUnwinding()) running->Stop();
  }
  // The offered duties stay in the list, so they compete again once authority returns and
  // TakeControl has run.
  choice_.running = nullptr;
  authority_ = false;
}

bool UnitController::ReadinessPhase4(ReadinessReporter& reporter) {
  // With no duties left this phase is done; otherwise the wait is reported with the number still
  // offered, and each must be withdrawn through RemoveMotivation.
  if (choice_.offered.Count() == 0) return true;
  return reporter.AppendContainerWait(kMotivationsName, choice_.offered.Count());
}
