/*
 * Runs a module's power state machine on the authority and mirrors the replicated state elsewhere.
 * Each frame the authority derives the state from health, the switch, the buttoned-up control,
 * heat and power, in that order, and then boots the module over time if nothing stops it. Changes
 * mark the owner dirty; gathering copies the state into its replicated byte, and receiving copies
 * it back after a range check. Activation has to come first, since it binds the sources, settles
 * authority and subscribes the frame pass.
 */
#include "game/ship_modules/module_power_state.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/replicated_values.h"
#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/module_heat_component.h"
#include "game/ship_modules/power_consumer_component.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

const UpdatePass<ModulePowerStateComponent, &ModulePowerStateComponent::slot_, float,
                 &ModulePowerStateComponent::FrameUpdate>
    kPowerStatePass;

// Boot times up to this value count as none, which keeps the division by the boot time away from
// zero.
constexpr float kShortestBoot = 1.1920929e-7f;

}  // namespace

ModulePowerStateComponent::ModulePowerStateComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(control_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(heat_.ref);
    owner->Resolve(power_.ref);
    owner->Resolve(health_.ref);
  }
}

ModulePowerStateComponent::~ModulePowerStateComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPowerStatePass);
  // Ends the watches on the health and heat components, which were given a pointer to this object.
  Unwatch();
}

void ModulePowerStateComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModulePowerState>(registry, this, clearing);
  RegisterInterface<IModulePriority>(registry, this, clearing);
}

void ModulePowerStateComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&switchedOn_));
  dispatcher.AddVariable(MakeReplicatedVariable(&sentState_));
  dispatcher.AddVariable(&bootProgress_);
  dispatcher_ = &dispatcher;
}

void ModulePowerStateComponent::OnAttached() {
  // A replicated value above kOn is not taken over; the state then stays as it was.
  if (sentState_ <= kOn) state_ = sentState_;
}

void ModulePowerStateComponent::OnActivated() {
  // These flags fix which sources count for this activation: one that is missing now is ignored by
  // the later checks, even if its reference resolves afterwards.
  healthBound_ = health_.Get() != nullptr;
  heatBound_ = heat_.Get() != nullptr;
  powerBound_ = power_.Get() != nullptr;
  BindImplementations();
  if (auto* params = LookupInterface<GenericParamTable>()) isOnParameter_ = params->GetOrInsertBool(kIsOnParameter);
  isAuthority_ = GetOwnerHandle().HasLocalAuthority();
  if (isAuthority_) {
    // A module that is switched on at activation starts in kOn without booting, and Update keeps
    // it there unless one of its checks fails.
    state_ = switchedOn_ ? kOn : kOff;
    MarkForReplication();
  }
  if (isOnParameter_ != nullptr) *isOnParameter_ = state_ == kOn;
  // The flag is set only if the subscription succeeded, and it prevents a second one when
  // activation is repeated.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPowerStatePass) != nullptr;
}

void ModulePowerStateComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPowerStatePass);
  subscribed_ = false;
}

void ModulePowerStateComponent::OnAuthorityChecked() {
  if (GetOwner() != nullptr) isAuthority_ = GetOwnerHandle().HasLocalAuthority();
}

void ModulePowerStateComponent::GatherChangesAsAuthority() {
  sentState_ = static_cast<uint8_t>(state_ & 0xFF);
  if (dispatcher_ == nullptr) return;
  // The switch, the state and the boot progress go out together.
  dispatcher_->MarkChanged(&switchedOn_);
  dispatcher_->MarkChanged(&sentState_);
  dispatcher_->MarkChanged(&bootProgress_);
}

void ModulePowerStateComponent::OnVariablesReceived() {
  if (sentState_ > kOn) {
    ReportToChannel(
        kReportWarning, 0,
        oStringA::FromFormat("%s: ignored a received power state %u",
                             GetOwner() != nullptr ? GetOwnerHandle().GetDebugName().Text() : "a module", sentState_),
        "ModulePowerState");
    // Puts the present state back over the refused value, so the replicated byte does not keep it.
    sentState_ = static_cast<uint8_t>(state_);
    return;
  }
  state_ = sentState_;
  if (isOnParameter_ != nullptr) *isOnParameter_ = state_ == kOn;
}

void ModulePowerStateComponent::MarkForReplication() {
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void ModulePowerStateComponent::Unwatch() {
  if (healthImpl_ != nullptr) healthImpl_->WatchHealth(nullptr);
  if (heatImpl_ != nullptr) heatImpl_->WatchOverheat(nullptr);
  healthImpl_ = nullptr;
  heatImpl_ = nullptr;
}

void ModulePowerStateComponent::ForgetHealth(const ModuleHealthComponent* health) {
  // A call from a component that is no longer the bound one changes nothing. Otherwise the
  // pointers are dropped without calling into the component, and HealthDestroyed goes back to
  // asking through the interface.
  if (healthImpl_ != health) return;
  healthImpl_ = nullptr;
  healthSeen_ = nullptr;
}

void ModulePowerStateComponent::ForgetHeat(const ModuleHeatComponent* heat) {
  if (heatImpl_ != heat) return;
  heatImpl_ = nullptr;
  heatSeen_ = nullptr;
}

void ModulePowerStateComponent::BindImplementations() {
  // The old watches must end before the pointers to the watched components are overwritten.
  Unwatch();
  healthSeen_ = health_.Get();
  // Null when another class implements the interface; the checks then use the interface's own
  // methods.
  healthImpl_ = dynamic_cast<ModuleHealthComponent*>(const_cast<IModuleHealth*>(healthSeen_));
  heatSeen_ = heat_.Get();
  heatImpl_ = dynamic_cast<ModuleHeatComponent*>(const_cast<IModuleHeat*>(heatSeen_));
  powerSeen_ = power_.Get();
  powerImpl_ = dynamic_cast<PowerConsumerComponent*>(power_.Get());
  // Each tells its present value at once, then every change.
  if (healthImpl_ != nullptr) healthImpl_->WatchHealth(this);
  if (heatImpl_ != nullptr) heatImpl_->WatchOverheat(this);
}

bool ModulePowerStateComponent::HealthDestroyed() const {
  if (!healthBound_) return false;
  const IModuleHealth* health = health_.Get();
  // The watched flag holds only for the component it came from, so it is used only while the
  // reference still gives that same object.
  if (healthImpl_ != nullptr && health == healthSeen_) return seenDestroyed_;
  return health != nullptr && health->GetHealthState() == IModuleHealth::kDestroyed;
}

bool ModulePowerStateComponent::Overheated() const {
  if (!heatBound_) return false;
  const IModuleHeat* heat = heat_.Get();
  if (heatImpl_ != nullptr && heat == heatSeen_) return seenOverheated_;
  return heat != nullptr && heat->IsOverheated();
}

void ModulePowerStateComponent::LeaveHeld() {
  if (state_ != kHeld) return;
  // Update skips a held module, so the state has to be moved out of kHeld here before the normal
  // checks can run again.
  state_ = HealthDestroyed() ? kDestroyed : kOff;
  MarkForReplication();
}

void ModulePowerStateComponent::SetSwitch(bool on) {
  if (!isAuthority_) return;
  LeaveHeld();
  // Only the switch changes here; the state follows in the next Update.
  switchedOn_ = on;
}

bool ModulePowerStateComponent::ToggleSwitch() {
  if (!isAuthority_) return false;
  LeaveHeld();
  // Hold clears the switch, so the first toggle after a hold turns it on and returns true.
  switchedOn_ = !switchedOn_;
  return switchedOn_;
}

void ModulePowerStateComponent::Hold() {
  if (!isAuthority_) return;
  // Update leaves this state alone, so it lasts until a switch call or a new activation ends it.
  state_ = kHeld;
  switchedOn_ = false;
  MarkForReplication();
}

float ModulePowerStateComponent::BootTime() const {
  const IModule* module = module_.Get();
  // A boot time of 0 makes Update go straight to kOn.
  if (module == nullptr) return 0.0f;
  return ModuleItemRecord(module->GetItem())
      .BlockFloat(ModuleItemLayout::kPowerBlock, ModuleItemLayout::kPowerBootTime, ModuleItemLayout::kPowerBlockBytes);
}

bool ModulePowerStateComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

bool ModulePowerStateComponent::OffWhenButtonedUp(IPowerConsumer* power) const {
  return power == powerSeen_ && powerImpl_ != nullptr ? powerImpl_->OffWhenButtonedUp() : power->OffWhenButtonedUp();
}

bool ModulePowerStateComponent::Powered(IPowerConsumer* power) const {
  if (power == powerSeen_ && powerImpl_ != nullptr) {
    // Both are needed: a powered link with a factor of 0 still counts as unpowered.
    return powerImpl_->Link().powered && powerImpl_->PowerFactor() > 0.0f;
  }
  return power->Link().powered && power->PowerFactor() > 0.0f;
}

void ModulePowerStateComponent::Update(float dt) {
  if (isAuthority_ && state_ != kHeld) {
    const int32_t old = state_;
    IPowerConsumer* power = !powerBound_ ? nullptr : powerImpl_ != nullptr ? powerImpl_ : power_.Get();
    // The order of these tests is their priority, and the first that applies decides. A module
    // that is both switched off and overheated is kOff, not kHeatShutdown.
    if (HealthDestroyed()) {
      state_ = kDestroyed;
    } else if (!switchedOn_) {
      state_ = kOff;
    } else if (power != nullptr && OffWhenButtonedUp(power) && control_.Get() != nullptr &&
               control_.Get()->buttonUpHeld) {
      state_ = kOff;
    } else if (Overheated()) {
      state_ = kHeatShutdown;
    } else if (power != nullptr && !Powered(power)) {
      state_ = kUnpowered;
    } else if (old == kOn) {
      // A module that was on stays on without a boot. One frame in any other state breaks this,
      // and the module then has to boot again.
      state_ = kOn;
    } else {
      const float boot = BootTime();
      // Written as a negation so that a NaN boot time also turns the module on at once.
      if (!(boot > kShortestBoot)) {
        state_ = kOn;
      } else {
        // state_ still holds last frame's value here, so this runs on entering the boot only. An
        // interrupted boot starts again from 0.
        if (state_ != kBooting) {
          bootProgress_ = 0.0f;
          MarkForReplication();
          state_ = kBooting;
        }
        // The frame that enters the boot counts too. With a boot time of 4 and dt = 0.5 each frame
        // adds 0.125: the eighth reaches exactly 1, which is not above 1, so the ninth turns the
        // module on.
        bootProgress_ += dt / boot;
        // Scaled by the boot time, so the amounts passed add up to about 10 over a boot of any
        // length; in the example above each frame passes 1.25.
        if (GetOwner() != nullptr) GetOwner()->AddReplicationUrgency(dt * 10.0f / boot, 1.0f);
        if (bootProgress_ > 1.0f) {
          MarkForReplication();
          state_ = kOn;
        }
      }
    }
    if (state_ != old) MarkForReplication();
  }
  // Outside the authority branch, so the parameter also follows a received or held state.
  if (isOnParameter_ != nullptr) *isOnParameter_ = state_ == kOn;
}
