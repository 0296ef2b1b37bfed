/*
 * Turns the ammunition of repair modules into health for damaged modules. Repairers and
 * repairables register with the ship's manager when activated and leave it when deactivated. Each
 * frame Update adds up the repair needed, Deliver runs the repairers and returns an amount of
 * repair, and Update spends that amount on the damaged modules in priority order. A repairer's
 * clip and reload timer carry over between frames, so time must reach it through Repair or Idle
 * for a reload to finish.
 */
#include "game/cargo/repair.h"

#include <algorithm>
#include <limits>

#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_services.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/resource_arena.h"

#include "game/cargo/cargo_arena.h"

using cargo_detail::ArenaRecord;
using cargo_detail::ArenaText;
using cargo_detail::InterfaceOf;

namespace {

const UpdatePass<RepairManager, &RepairManager::slot_, float, &RepairManager::Update> kRepairPass;

template <class Entry>
void RemoveFirst(std::vector<Entry>& entries, const GameObjectHandle& handle) {
  // The last entry fills the gap, so registration order is not kept. An unknown handle changes
  // nothing.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].handle != handle) continue;
    entries[i] = entries.back();
    entries.pop_back();
    return;
  }
}

}  // namespace

// --- RepairManager -----------------------------------------------------------------------

RepairManager::~RepairManager() { Unsubscribe(); }

void RepairManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRepairManager>(registry, this, clearing);
}

bool RepairManager::ReadinessPhase4(ReadinessReporter& reporter) {
  if (!repairables_.empty()) return reporter.AppendArrayWait("m_registeredRepairables", repairables_);
  if (!repairers_.empty()) return reporter.AppendArrayWait("m_registeredRepairers", repairers_);
  return true;
}

void RepairManager::Subscribe() {
  // The flag follows the result, so a failed subscription is tried again at the next call.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kRepairPass) != nullptr;
}

void RepairManager::Unsubscribe() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRepairPass);
  subscribed_ = false;
}

void RepairManager::OnActivated() {
  if (GetOwnerHandle().HasLocalAuthority()) Subscribe();
}

void RepairManager::OnDeactivated() { Unsubscribe(); }

void RepairManager::OnAuthorityGained() {
  // Authority and activation can come in either order. Each handler checks for the other
  // condition, and the later one subscribes.
  if (GetOwnerHandle().IsLive()) Subscribe();
}

void RepairManager::OnAuthorityLost() { Unsubscribe(); }

void RepairManager::RegisterRepairer(const GameObjectHandle& repairer) {
  repairers_.push_back({repairer, InterfaceOf<IRepairer>(repairer)});
}

void RepairManager::UnregisterRepairer(const GameObjectHandle& repairer) { RemoveFirst(repairers_, repairer); }

void RepairManager::RegisterRepairable(const GameObjectHandle& repairable) {
  // The interface is looked up once and kept as a plain pointer, so the entry must be removed
  // before the component goes away.
  repairables_.push_back({repairable, InterfaceOf<IRepairable>(repairable)});
}

void RepairManager::UnregisterRepairable(const GameObjectHandle& repairable) { RemoveFirst(repairables_, repairable); }

// Runs the repairers for one frame. If the demand is at least what they can do in dt, they all run
// for the whole frame: at a joint rate of 20 and dt 0.1, that is a demand of 2 or more. Below
// that, the frame is cut into stretches, each ending when the repairer that runs dry first is
// empty.
float RepairManager::Deliver(float demand, float dt) {
  float rate = 0.0f;
  for (const RepairerEntry& e : repairers_) rate += e.repairer->GetRepairRate();
  float delivered = 0.0f;
  if (demand >= rate * dt) {
    for (const RepairerEntry& e : repairers_) delivered += e.repairer->Repair(dt);
    return delivered;
  }
  if (!(dt > 0.0f)) return 0.0f;
  std::vector<IRepairer*> left;
  for (const RepairerEntry& e : repairers_) left.push_back(e.repairer);
  float remaining = dt;
  while (!left.empty()) {
    const float needTime = (demand - delivered) / rate;
    // Sorted again on each pass, because repairing and reloading change the times.
    std::sort(left.begin(), left.end(),
              [](const IRepairer* a, const IRepairer* b) { return a->GetTimeToEmpty() < b->GetTimeToEmpty(); });
    const float firstTime = left.front()->GetTimeToEmpty();
    if (firstTime > remaining) {
      for (IRepairer* r : left) delivered += r->Repair(remaining);
      break;
    }
    if (needTime <= firstTime) {
      for (IRepairer* r : left) {
        r->Repair(needTime);
        // Not negative: this point is reached only with needTime <= firstTime <= remaining. The
        // rest of the frame still counts towards reloading.
        r->Idle(remaining - needTime);
      }
      delivered = demand;
      break;
    }
    IRepairer* first = left.front();
    delivered += first->Reload();
    if (!first->CanRepair()) {
      left.erase(left.begin());
      if (left.empty()) break;
      for (IRepairer* r : left) delivered += r->Repair(firstTime);
    } else {
      for (size_t i = 1; i < left.size(); ++i) delivered += left[i]->Repair(firstTime);
    }
    remaining -= firstTime;
    if (!(remaining > 0.0f)) break;
  }
  return delivered;
}

bool RepairManager::Update(float dt) {
  if (const auto* docking = LookupInterface<IDocking>()) {
    // Idle is skipped as well, so this pass moves no reload timer on while docking.
    if (docking->IsInDockingStates4To8()) return false;
  }
  float demand = 0.0f;
  std::vector<RepairableEntry> damaged;
  for (const RepairableEntry& e : repairables_) {
    if (e.repairable == nullptr || !e.repairable->NeedsRepair()) continue;
    demand += e.repairable->GetRepairNeeded();
    damaged.push_back(e);
  }
  if (demand == 0.0f) {
    for (const RepairerEntry& e : repairers_) {
      // CanRepair also reloads an empty clip, so clips are refilled even when nothing is damaged.
      if (e.repairer->CanRepair()) e.repairer->Idle(dt);
    }
    return false;
  }
  float delivered = Deliver(demand, dt);
  if (!(delivered > 0.0f)) return false;
  auto priority = [](const RepairableEntry& e) {
    // Lower numbers are repaired first; an object that is not live or has no priority goes last.
    if (!e.handle.IsLive()) return std::numeric_limits<uint32_t>::max();
    const auto* p = InterfaceOf<IModulePriority>(e.handle);
    return p != nullptr ? p->GetPriority() : std::numeric_limits<uint32_t>::max();
  };
  std::sort(damaged.begin(), damaged.end(),
            [&](const RepairableEntry& a, const RepairableEntry& b) { return priority(a) < priority(b); });
  // With 5 delivered and needs of 3 and 4, the first module is repaired fully and announced, and
  // the second gets the remaining 2 without a message.
  for (const RepairableEntry& e : damaged) {
    const float need = e.repairable->GetRepairNeeded();
    if (need != 0.0f) {
      if (delivered < need) {
        e.repairable->Repair(delivered);
        break;
      }
      e.repairable->RepairFully();
      delivered -= need;
      const oStringA token =
          oStringA::FromFormat("$RepairsComplete_Long_%s:#moduleRepaired=%s;",
                               e.repairable->RequiresReactivation() ? "RequiresReactivation" : "NoReactivation",
                               e.repairable->GetNameKey().Text());
      if (auto* messages = LookupInterface<IShipMessages>()) messages->Broadcast(0, token);
      if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayModuleRepairedCue();
    }
    if (!(delivered > 0.0f)) break;
  }
  return false;
}

// --- Repairer -------------------------------------------------------------------------------

void Repairer::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRepairer>(registry, this, clearing);
  RegisterInterface<IAmmoType>(registry, this, clearing);
  RegisterInterface<IAmmoClip>(registry, this, clearing);
}

void Repairer::OnAttached() {
  const auto* module = LookupInterface<IModule>();
  uint32_t slot = 0;
  // A slot of 0 or one not divisible by 4 is refused. The record then stays all zeros, which makes
  // the repair rate 0.
  if (module == nullptr || !module->GetItem().ReadDataWord(kRecordWord, &slot) || slot == 0 || slot % 4 != 0) return;
  const RepairModuleData* record = ArenaRecord<RepairModuleData>(slot, 1);
  if (record == nullptr) return;
  data_ = *record;
  const char* name = ArenaText(data_.ammoItem);
  auto* items = LookupInterface<IItemDatabase>();
  if (name != nullptr && items != nullptr) SetAmmoItem(items->FindItem(name));
}

bool Repairer::ReadinessPhase2(ReadinessReporter& reporter) {
  // A repairer without an ammunition item has nothing to wait for.
  if (ammoItem_.IsEmpty() || ammoData_.IsLoaded()) return true;
  return AppendItemDataWait(&reporter, ammoItem_, ammoData_);
}

void Repairer::OnActivated() {
  // -1 marks a clip that was never set. A later activation keeps the rounds that are left.
  if (ammo_ == -1.0f) ammo_ = static_cast<float>(data_.clipSize);
  if (auto* manager = LookupInterface<IRepairManager>()) manager->RegisterRepairer(GetOwnerHandle());
}

void Repairer::OnDeactivated() {
  if (auto* manager = LookupInterface<IRepairManager>()) manager->UnregisterRepairer(GetOwnerHandle());
}

oStringA Repairer::NameKey() const {
  const auto* module = LookupInterface<IModule>();
  return module != nullptr ? module->GetItem().GetNameKey() : oStringA();
}

// Not a plain query: with the module in state 6 and the clip empty, it takes rounds from the
// store. True may also be returned while the reload timer is still running.
bool Repairer::CanRepair() {
  const auto* state = LookupInterface<IModuleState>();
  if (state == nullptr || state->GetState() != 6) return false;
  if (ammo_ <= 0.0f) {
    Reload();
    if (ammo_ <= 0.0f) return false;
  }
  return true;
}

// Includes the reload still to come: 30 rounds at 10 per second with 2 seconds of reloading left
// give 5 seconds.
float Repairer::GetTimeToEmpty() const { return ammo_ / data_.ammoPerSecond + reloadTimer_; }

// Spends the time on reloading first, then on firing, across several clips if needed. With 4
// rounds, 10 per second and 1 second: 0.4 seconds empty the clip, a reload of 0.5 leaves 0.1,
// which uses 1 round of the new clip. That is 5 rounds, times repairPerAmmo.
float Repairer::Repair(float seconds) {
  if (!CanRepair()) return 0.0f;
  float used = 0.0f;
  while (seconds > 0.0f) {
    if (reloadTimer_ > 0.0f) {
      if (reloadTimer_ > seconds) {
        reloadTimer_ -= seconds;
        seconds = 0.0f;
      } else {
        seconds -= reloadTimer_;
        reloadTimer_ = 0.0f;
      }
    }
    const float need = data_.ammoPerSecond * seconds;
    if (ammo_ >= need) {
      ammo_ -= need;
      used += need;
      break;
    }
    seconds -= ammo_ / data_.ammoPerSecond;
    used += Reload();
    // Ends the loop when the store gave nothing; otherwise an empty clip would never use up the
    // time.
    if (!CanRepair()) break;
  }
  return data_.repairPerAmmo * used;
}

// Replaces the clip with rounds from the store and returns what the old clip still held, which
// Repair counts as used.
float Repairer::Reload() {
  const float before = ammo_;
  auto* store = LookupInterface<IAmmoStore>();
  const uint32_t taken = store != nullptr ? store->TakeRounds(0, data_.clipSize) : 0;
  ammo_ = static_cast<float>(taken);
  oStringA message;
  if (ammo_ > 0.0f) {
    reloadTimer_ = data_.reloadTime;
    message = oStringA::FromFormat("$RepairModule_Reloading:#moduleReloading=%s;", NameKey().Text());
    outOfAmmoShown_ = false;
  } else if (!outOfAmmoShown_) {
    message = oStringA::FromFormat("$RepairModule_OutOfAmmo:#moduleReloading=%s;", NameKey().Text());
    // An empty store is tried again and again through CanRepair, so the message is shown once
    // until a reload succeeds.
    outOfAmmoShown_ = true;
  }
  if (!message.IsEmpty()) {
    if (auto* messages = LookupInterface<IShipMessages>()) messages->Broadcast(0, message);
  }
  // ConsumeAmmo can take the clip below zero; that is reported as nothing left.
  return before > 0.0f ? before : 0.0f;
}

void Repairer::Idle(float seconds) {
  if (reloadTimer_ > 0.0f) reloadTimer_ = std::max(reloadTimer_ - seconds, 0.0f);
}

void Repairer::ConsumeAmmo(float amount) {
  ammo_ -= amount;
  if (ammo_ <= 0.0f) Reload();
}

// Fills the clip without taking rounds from the store and drops any reload in progress.
void Repairer::Refill() {
  reloadTimer_ = 0.0f;
  ammo_ = static_cast<float>(data_.clipSize);
}

void Repairer::SetAmmoItem(const ItemHandle& item) {
  ammoItem_ = item;
  // Kept beside the item so that readiness phase 2 can wait for its data to load.
  ammoData_ = item.GetDataRef();
}

void Repairer::ClearAmmoItem() {
  ammoItem_.Reset();
  ammoData_.Reset();
}

// --- Repairable -------------------------------------------------------------------------

void Repairable::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRepairable>(registry, this, clearing);
}

void Repairable::OnActivated() {
  if (auto* manager = LookupInterface<IRepairManager>()) manager->RegisterRepairable(GetOwnerHandle());
}

void Repairable::OnDeactivated() {
  if (auto* manager = LookupInterface<IRepairManager>()) manager->UnregisterRepairable(GetOwnerHandle());
}

// Only state 1 counts; in any other state the module adds nothing to the demand, whatever its
// health reports.
bool Repairable::NeedsRepair() const {
  const auto* state = LookupInterface<IModuleState>();
  return state != nullptr && state->GetState() == 1;
}

float Repairable::GetRepairNeeded() const {
  const auto* health = LookupInterface<IModuleHealth>();
  // Without a health component the need is 0, and Update passes the module over without announcing
  // it.
  return health != nullptr ? health->GetRepairNeeded() : 0.0f;
}

void Repairable::Repair(float amount) {
  if (auto* health = LookupInterface<IModuleHealth>()) health->Repair(amount);
}

void Repairable::RepairFully() {
  if (auto* health = LookupInterface<IModuleHealth>()) health->RepairFully();
}

oStringA Repairable::GetNameKey() const {
  const auto* module = LookupInterface<IModule>();
  return module != nullptr ? module->GetItem().GetNameKey() : oStringA();
}
