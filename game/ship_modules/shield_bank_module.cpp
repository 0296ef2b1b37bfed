/*
 * Runs a shield cell bank as a state machine, stepped once a frame on the authority only. An
 * inactive bank becomes active when its module is on; from active, failed or success it waits for
 * the conditions of a run, then counts one timer down through charging and again through firing.
 * Peers do not step it but take over the replicated state and timer. The item's figures are read
 * anew each frame, while the two phase lengths are fixed when a run starts.
 */
#include "game/ship_modules/shield_bank_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

const UpdatePass<ShieldBankModule, &ShieldBankModule::slot_, float, &ShieldBankModule::Update> kShieldBankPass;

// The order must follow the State enum, since StateName indexes by value; a new state needs a name
// here and a higher count below.
constexpr const char* kShieldBankStateNames[] = {"Inactive", "Active", "Failed", "Success", "Charging", "Firing"};
constexpr uint32_t kShieldBankStateCount = 6;

}  // namespace

const char* ShieldBankModule::StateName(uint32_t state) {
  return state < kShieldBankStateCount ? kShieldBankStateNames[state] : kShieldBankStateNames[kInactive];
}

ShieldBankModule::ShieldBankModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(defence_.ref);
    owner->ResolveInParents(control_.ref);
    owner->ResolveInParents(supercruise_.ref);
    owner->Resolve(powerState_.ref);
    owner->Resolve(module_.ref);
    owner->ResolveInParents(store_.ref);
    owner->Resolve(listener_.ref);
  }
}

ShieldBankModule::~ShieldBankModule() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldBankPass);
}

void ShieldBankModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMagazine>(registry, this, clearing);
  RegisterInterface<IAmmoConsumer>(registry, this, clearing);
  RegisterInterface<IModuleActivation>(registry, this, clearing);
}

void ShieldBankModule::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&state_);
  dispatcher.AddVariable(&timer_);
  dispatcher_ = &dispatcher;
}

void ShieldBankModule::GatherChangesAsAuthority() {
  if (dispatcher_ == nullptr) return;
  // The gathered copy moves on only when the dispatcher accepts the mark, so a refused change is
  // offered again at the next gather. The copies start at values that differ from the initial
  // state and timer, so the first gather offers both.
  if (state_ != gatheredState_ && dispatcher_->MarkChanged(&state_)) gatheredState_ = state_;
  if (timer_ != gatheredTimer_ && dispatcher_->MarkChanged(&timer_)) gatheredTimer_ = timer_;
}

void ShieldBankModule::OnActivated() {
  // A bank without cells loads the item's default cell.
  if (ammunition_.IsEmpty()) {
    const IModule* module = module_.Get();
    const auto* items = LookupInterface<IItemDatabase>();
    const char* name = module != nullptr ? ModuleItemRecord(module->GetItem()).DefaultAmmunition() : nullptr;
    if (items != nullptr && name != nullptr) SetAmmunition(items->FindItem(name));
  }
  const IShipControl* control = control_.Get();
  // A missing control counts as not owned, which IsIdle then reports.
  notOwned_ = control == nullptr || !control->IsOwned();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kShieldBankPass);
  ShowState();
}

void ShieldBankModule::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldBankPass);
  subscribed_ = false;
}

void ShieldBankModule::OnVariablesReceived() {
  // A timer that is NaN would never compare below zero, so a run stepped from it would not end.
  // Either bad value resets both fields, as a timer has meaning only together with its state.
  if (state_ >= kShieldBankStateCount || !std::isfinite(timer_)) {
    ReportToChannel(
        kReportWarning, 0,
        oStringA::FromFormat("%s: ignored a received state %u or timer that is not finite", kClassName, state_),
        kClassName);
    state_ = kInactive;
    timer_ = 0.0f;
  }
  ShowState();
}

// The figures are copied bytewise out of the raw record. The output may already be filled when a
// value that is not finite makes this return false, so callers must go by the result: Update then
// starts no run and adds no strength, though a run in progress keeps counting down.
bool ShieldBankModule::ReadBankData(BankData* out) const {
  const IModule* module = module_.Get();
  if (module == nullptr) return false;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(kBankRecordSlot, kBankRecordBytes);
  if (block == nullptr) return false;
  std::memcpy(&out->spinUp, block + 4, 4);
  std::memcpy(&out->firing, block + 8, 4);
  std::memcpy(&out->strengthPerSecond, block + 12, 4);
  return std::isfinite(out->spinUp) && std::isfinite(out->firing) && std::isfinite(out->strengthPerSecond);
}

bool ShieldBankModule::ModuleIsOn() const {
  const IModulePowerState* state = powerState_.Get();
  return state != nullptr && state->IsOn();
}

// The shield is asked for on every call and not kept, so one that is lost or replaced during a run
// is noticed in the next check.
IShieldEmitter* ShieldBankModule::LiveEmitter() const {
  const IDefenceSystem* defence = defence_.Get();
  if (defence == nullptr) return nullptr;
  const GameObjectHandle shield = defence->GetShield(kShieldSelector);
  return shield.IsSet() && shield.IsLive() ? shield.GetInterfacePlain<IShieldEmitter>() : nullptr;
}

bool ShieldBankModule::ShieldIsUp() const {
  const IShieldEmitter* emitter = LiveEmitter();
  return emitter != nullptr && !emitter->IsBroken();
}

void ShieldBankModule::Waiting(const BankData& data) {
  if (!ModuleIsOn()) state_ = kInactive;
  // An empty bank takes one round from the store before the other conditions are looked at, so it
  // can reload in supercruise or without a trigger.
  if (rounds_ == 0) {
    if (IAmmoStore* store = store_.Get()) rounds_ = static_cast<int32_t>(store->TakeRounds(0, 1));
    if (rounds_ == 0) return;
  }
  // Supercruise only prevents a start; a run already under way is not checked for it.
  if (const ISupercruise* cruise = supercruise_.Get(); cruise != nullptr && cruise->IsSupercruising()) return;
  if (!trigger_) {
    const IShipControl* control = control_.Get();
    // With no control to tell the mode, an untriggered bank stays waiting, as in the trigger-only
    // mode.
    if (control == nullptr || control->sevens[0] == kTriggerOnlyMode) return;
  }
  if (!ShieldIsUp()) return;
  // The totals stay fixed for the run, so the progress reports divide by the length it began with
  // even if the item's data changes.
  timer_ = chargeTotal_ = data.spinUp;
  fireTotal_ = data.firing;
  if (IShieldEmitter* emitter = LiveEmitter()) emitter->BeginCharge(data.spinUp, data.firing);
  if (IShieldBankListener* listener = listener_.Get()) listener->ChargeStarted(1);
  state_ = kCharging;
  // The round is spent at the start of the charge, not at its success.
  rounds_ -= 1;
}

void ShieldBankModule::RunningChecks() {
  IShieldBankListener* listener = listener_.Get();
  if (!ModuleIsOn()) {
    state_ = kInactive;
    if (listener != nullptr) listener->Ended(false);
  }
  if (!ShieldIsUp()) {
    state_ = kFailed;
    if (listener != nullptr) listener->Ended(false);
  }
}

bool ShieldBankModule::Update(float dt) {
  const GameObjectHandle self = GetOwnerHandle();
  // A bank whose owner handle is not set is stepped as well; only a set handle without local
  // authority stops here.
  if (self.IsSet() && !self.HasLocalAuthority()) return false;
  const uint32_t before = state_;
  BankData data;
  const bool hasData = ReadBankData(&data);
  IShieldBankListener* listener = listener_.Get();
  switch (state_) {
    case kInactive:
      if (ModuleIsOn()) state_ = kActive;
      break;
    case kActive:
    case kFailed:
    case kSuccess:
      if (hasData) Waiting(data);
      break;
    case kCharging:
      RunningChecks();
      timer_ -= dt;
      // The comparison is strict, so a timer at exactly 0 waits one more frame. The overshoot is
      // dropped: firing starts with its full time.
      if (timer_ < 0.0f) {
        timer_ = fireTotal_;
        state_ = kFiring;
        if (listener != nullptr) listener->FiringStarted(1);
      } else if (listener != nullptr) {
        listener->ChargeProgress(timer_, chargeTotal_);
      }
      break;
    case kFiring: {
      RunningChecks();
      IShieldEmitter* emitter = LiveEmitter();
      if (emitter != nullptr) {
        // The last step is cut to the time left: with 0.02 s remaining, a frame of 0.05 s and 10
        // per second it adds 0.2, not 0.5. Long frames therefore do not pour in more than the
        // firing time allows.
        emitter->AddStrength(std::min(timer_, dt) * (hasData ? data.strengthPerSecond : 0.0f));
        if (state_ == kInactive || state_ == kFailed) emitter->EndCharge(false);
      }
      timer_ -= dt;
      if (timer_ < 0.0f) {
        state_ = kSuccess;
        if (listener != nullptr) listener->Ended(true);
        if (emitter != nullptr) emitter->EndCharge(true);
      } else if (listener != nullptr) {
        listener->FiringProgress(timer_, fireTotal_);
      }
      break;
    }
    default:
      state_ = kInactive;
      break;
  }
  // A new state goes to the peers (the timer with it).
  if (state_ != before && GetOwner() != nullptr) GetOwner()->MarkDirty();
  ShowState();
  return false;
}

void ShieldBankModule::ShowState() {
  if (state_ == shownState_) return;
  shownState_ = state_;
}
