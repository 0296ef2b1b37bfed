/*
 * Runs a one-charge launcher through a cycle of ready, deploying or jammed, reloading and ready
 * again. FrameUpdate collects the resolved interfaces into a Links and passes them to Step, which
 * changes the state only with authority and then drives the state machine and the sound from it on
 * any machine. A changed state is packed for replication, and ApplyPacked unpacks it on receipt.
 * The two remaining values are fractions that run from 1 down to 0 over the times BindItem read
 * from the item.
 */
#include "game/weapons/chaff_launcher.h"

#include <algorithm>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<ChaffLauncher, &ChaffLauncher::slot_, float, &ChaffLauncher::FrameUpdate> kChaffPass;

bool ChaffMalfunction(const IMalfunctions* malfunctions, const char* name) {
  return malfunctions != nullptr && malfunctions->IsActive(name);
}

void ChaffBackToFine(IMalfunctions* malfunctions) {
  if (malfunctions != nullptr) malfunctions->ReturnToFine();
}

}  // namespace

ChaffLauncher::ChaffLauncher(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(hardpoint_.ref);
  owner->Resolve(activation_.ref);
  owner->Resolve(power_.ref);
  owner->Resolve(malfunctions_.ref);
  owner->Resolve(store_.ref);
  owner->Resolve(audio_.ref);
}

// Takes the slot out of the frame update before it is destroyed; after an earlier deactivation
// subscribed_ is false and nothing happens.
ChaffLauncher::~ChaffLauncher() { OnDeactivated(); }

void ChaffLauncher::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMagazine>(registry, this, clearing);
  RegisterInterface<IChaffLauncher>(registry, this, clearing);
}

void ChaffLauncher::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&replicated_); }

void ChaffLauncher::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&replicated_);
}

void ChaffLauncher::BindItem(const ItemHandle& item) {
  bound_ = true;
  const WeaponItemRecord record(item);
  const uint8_t* chaff = record.DeviceRecord(kChaffRecordBytes);
  timing_.deployTime = WeaponItemRecord::DeviceField<float>(chaff, kChaffDeployTime);
  timing_.jamTime = WeaponItemRecord::DeviceField<float>(chaff, kChaffJamTime);
  timing_.reloadTime = WeaponItemRecord::DeviceField<float>(chaff, kChaffReloadTime);
}

void ChaffLauncher::OnActivated() {
  if (!bound_) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  if (!machine_.IsBound()) {
    if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, kMachineName);
  }
  // The result is stored, so a subscription that failed is tried again at the next activation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kChaffPass) != nullptr;
}

void ChaffLauncher::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kChaffPass);
  subscribed_ = false;
}

float ChaffLauncher::DefinitionFloat(uint32_t offset) const {
  float value = 0.0f;
  // Copied bytewise because the offset into the block need not be aligned for a float.
  if (Data() != nullptr && DataBytes() >= offset + 4) std::memcpy(&value, static_cast<const uint8_t*>(Data()) + offset, 4);
  return value;
}

bool ChaffLauncher::ApplyPacked(uint32_t value) {
  const uint8_t state = static_cast<uint8_t>(value & 0xFF);
  // Checked before either field is written, so a refused value changes nothing. 0x0103 means
  // reloading and loaded; 0x0004 is refused for its state, 0x10000 for its size.
  if (state > kReloading || value > 0xFFFF) return false;
  state_ = state;
  loaded_ = (value >> 8) != 0;
  return true;
}

bool ChaffLauncher::FrameUpdate(float dt) {
  Links links;
  links.hardpoint = hardpoint_.Get();
  links.activation = activation_.Get();
  links.power = power_.Get();
  links.malfunctions = malfunctions_.Get();
  links.store = store_.Get();
  links.audio = audio_.Get();
  links.machine = &machine_;
  // Inside Step, loaded_ changes only together with state_, so comparing the state is enough to
  // catch both.
  if (Step(links, dt, GetOwnerHandle().HasLocalAuthority())) {
    replicated_ = Packed();
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
  }
  return false;
}

bool ChaffLauncher::Step(const Links& links, float dt, bool authority) {
  const uint8_t before = state_;
  if (authority) {
    const bool on = links.power != nullptr && links.power->IsOn();
    const int32_t deploy = links.hardpoint != nullptr ? links.hardpoint->GetDeployState() : kDeployFolded;
    const bool canOperate = deploy == kDeployActive && on;
    const bool forced = ChaffMalfunction(links.malfunctions, kForceActivate);
    // Three sources count as one request: the fire group, the forcing malfunction and a
    // RequestDeploy since the last step.
    const bool requested =
        (links.activation != nullptr && links.activation->GetTrigger()) || forced || deployRequest_;
    switch (state_) {
      case kReady:
        if (!loaded_) {
          state_ = kReloading;
        } else if (forced && deploy == kDeployFolded) {
          ChaffBackToFine(links.malfunctions);
        } else if (requested && canOperate) {
          // Rolled before the jam test, so that the test sees the malfunctions as this use leaves
          // them. The charge is spent whether the launcher deploys or jams.
          if (links.malfunctions != nullptr) links.malfunctions->RollMalfunctions(IMalfunctions::kUse, 1.0f, false);
          loaded_ = false;
          activeRemaining_ = 1.0f;
          lastJamStep_ = 0.0f;
          state_ = ChaffMalfunction(links.malfunctions, kJam) ? kJammed : kDeploying;
        }
        break;
      case kDeploying:
        // The step is a share of the whole time: with deployTime 4 and dt 0.5, 0.125 is taken off
        // and the deploy lasts 8 frames.
        activeRemaining_ -= dt / timing_.deployTime;
        // The negated test also ends the deploy on NaN, which 0/0 yields when both dt and
        // deployTime are 0. Losing power or the active hardpoint state ends it early.
        if (!(activeRemaining_ > 0.0f) || !canOperate) {
          state_ = kReloading;
          activeRemaining_ = 0.0f;
          reloadRemaining_ = 1.0f;
        }
        break;
      case kJammed:
        lastJamStep_ = dt;
        activeRemaining_ -= dt / timing_.jamTime;
        // Only a new press helps. With a clear factor of 0.5, a cap of 0.1 and dt 0.02, a press
        // removes a further 0.5 * min(0.1, 0.04) = 0.02.
        if (requested && !previousRequest_) {
          activeRemaining_ -= DefinitionFloat(kJamClearFactor) * std::min(DefinitionFloat(kJamClearCap), 2.0f * dt);
        }
        if (!(activeRemaining_ > 0.0f)) {
          state_ = kReloading;
          activeRemaining_ = 0.0f;
          reloadRemaining_ = 1.0f;
          ChaffBackToFine(links.malfunctions);
        }
        break;
      case kReloading:
        // Without a round in slot 0 or without power the progress goes back to the start instead
        // of pausing.
        if (links.store != nullptr && links.store->GetRounds(0) >= 1 && on) {
          float time = timing_.reloadTime;
          // The factor stretches the time, so a factor of 2 halves the progress made per frame.
          if (ChaffMalfunction(links.malfunctions, kSlowReload)) time *= DefinitionFloat(kSlowReloadFactor);
          reloadRemaining_ -= dt / time;
          if (!(reloadRemaining_ > 0.0f)) {
            ChaffBackToFine(links.malfunctions);
            // The round is taken only when the reload completes, so an interrupted one costs
            // nothing.
            links.store->TakeRounds(0, 1);
            state_ = kReady;
            loaded_ = true;
            reloadRemaining_ = 0.0f;
          }
        } else {
          reloadRemaining_ = 1.0f;
        }
        break;
      default:
        state_ = kReady;
        break;
    }
    // Noted in all states, so the held trigger that led to a jam does not count as a press on the
    // jam's first frame.
    previousRequest_ = requested;
  }
  if (links.machine != nullptr && links.machine->IsBound()) {
    const char* wanted = state_ == kDeploying ? kChaffingState : kIdleState;
    const char* current = links.machine->GetName();
    const char* target = links.machine->GetTargetState();
    // A transition already under way to the wanted state counts as being there; otherwise it would
    // be invoked again on each frame it lasts.
    const bool there = std::strcmp(current, wanted) == 0 || (target != nullptr && std::strcmp(target, wanted) == 0);
    if (!there) links.machine->Invoke(wanted);
  }
  if (links.audio != nullptr) {
    // The deploy's progress drives the engaged sound, the reload's the
    // level.
    links.audio->SetEngaged(state_ == kDeploying);
    if (state_ == kDeploying) links.audio->ReportProgress(1.0f - activeRemaining_);
    if (state_ == kReloading) links.audio->SetLevel(1.0f - reloadRemaining_);
  }
  // Cleared whether or not it was used, so a request made while the launcher could not act is
  // dropped, not queued.
  deployRequest_ = false;
  return state_ != before;
}
