/*
 * Puts the livery named by the module item's record on the ship while the module is live.
 * ReadinessPhase2 caches the module item and starts the wait for the livery data, so it has to run
 * before OnActivated, which works out the decal index and applies the livery. Update retries as
 * long as applied_ is false, and Reapply works by clearing that flag. OnDeactivated takes the
 * livery off by the same category and index.
 */
#include "game/ship_modules/livery_module.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/streaming/stream_request_set.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/livery_item_fields.h"
#include "game/interfaces/priority_location.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/ship_module.h"
#include "game/items/item_load_waits.h"

namespace {

const UpdatePass<LiveryModuleComponent, &LiveryModuleComponent::updateSlot_, float, &LiveryModuleComponent::Update>
    kLiveryPass;

}  // namespace

LiveryModuleComponent::LiveryModuleComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  updateSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) {
    owner->ResolveInParents(livery_.ref);
    owner->ResolveInParents(modules_.ref);
    owner->ResolveInParents(priority_.ref);
    owner->Resolve(module_.ref);
  }
}

// Unsubscribes here as well, so the hub keeps no slot of a component destroyed without
// OnDeactivated.
LiveryModuleComponent::~LiveryModuleComponent() { SubscriberSlot::UnsubscribeLocal(updateSlot_, kLiveryPass); }

void LiveryModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILiveryKeep>(registry, this, clearing);
  RegisterInterface<ILiveryReapply>(registry, this, clearing);
}

bool LiveryModuleComponent::ReadRecord(LiveryRecordTexts* out) const {
  return !moduleItem_.IsEmpty() && ReadLiveryRecord(ModuleItemRecord(moduleItem_), out);
}

// Without a module the mask is 0, which matches neither slot kind, so nothing is applied or
// cleared.
uint64_t LiveryModuleComponent::SlotCategory() const {
  const IModule* module = module_.Get();
  return module != nullptr ? module->SlotCategoryMask() : 0;
}

bool LiveryModuleComponent::DataReady(ReadinessReporter& reporter, const ItemHandle& livery) {
  if (liveryData_.IsLoaded()) return true;
  return AppendItemDataWait(&reporter, livery, liveryData_);
}

// Can be called repeatedly: the item and data reference found by one call are kept, and later
// calls go straight to the data check. True also means there is nothing to wait for.
bool LiveryModuleComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (moduleItem_.IsEmpty()) {
    if (const IModule* module = module_.Get()) moduleItem_ = module->GetItem();
    if (moduleItem_.IsEmpty()) return true;  // nothing to load
  }
  if (!liveryData_.IsEmpty()) return DataReady(reporter, liveryItem_);
  LiveryRecordTexts record;
  if (!ReadRecord(&record)) return true;
  const auto* items = LookupInterface<IItemDatabase>();
  liveryItem_ = items != nullptr ? items->FindItem(record.liveryItem) : ItemHandle();
  // A livery item the database does not know still has its record applied.
  if (liveryItem_.IsEmpty()) return true;
  liveryData_ = liveryItem_.GetDataRef();
  if (liveryData_.IsEmpty()) return true;
  return DataReady(reporter, liveryItem_);
}

void LiveryModuleComponent::OnActivated() {
  const uint64_t category = SlotCategory();
  // Tests the decal bit alone, so a slot that also has the paint job bit gets an index too,
  // although ApplyLivery then ignores it.
  if ((category >> 32) & (kDecalBit >> 32)) {
    // Pure decal slots before this one, counted filled or not.
    decalIndex_ = 0;
    if (const IModuleProvider* modules = modules_.Get()) {
      const GameObjectHandle self = GetOwnerHandle();
      for (uint32_t slot = 0; slot < modules->SlotCount(); ++slot) {
        if (modules->ModuleInSlot(slot) == self) break;
        // Equality, not a bit test: a slot with further category bits does not count. With pure
        // decal slots at 0 and 2 and this module in slot 3, the index is 2.
        if (modules->SlotCategoryMask(slot) == kDecalBit) ++decalIndex_;
      }
    }
  }
  // Comes after the index is computed, because ApplyLivery passes decalIndex_ on.
  if (!applied_) applied_ = ApplyLivery();
  SubscriberSlot::SubscribeLocal(updateSlot_, kLiveryPass);
}

bool LiveryModuleComponent::ApplyLivery() {
  LiveryRecordTexts record;
  if (!ReadRecord(&record)) return false;
  IShipLivery* livery = livery_.Get();
  // Counts as applied, so a ship without IShipLivery is not tried again at each update.
  if (livery == nullptr) return true;
  const uint64_t category = SlotCategory();
  if (category & kPaintJobBit) {
    livery->ApplyPaintJob(record.scheme, record.liveryItem, false);
  } else if (category & kDecalBit) {
    livery->ApplyDecal(static_cast<uint32_t>(decalIndex_), record.scheme, record.liveryItem, false);
  }
  return true;
}

bool LiveryModuleComponent::Update(float) {
  if (StreamRequestSet* requests = liveryData_.EnsureStreamRequests()) {
    const IPriorityLocation* priority = priority_.Get();
    requests->ApplyLODWeights(priority != nullptr ? priority->GetPriority() : 0.0f);
  }
  if (!applied_) applied_ = ApplyLivery();
  return false;
}

// Only lowers the flag; the next Update applies the record over the present livery without
// clearing it first.
void LiveryModuleComponent::Reapply() {
  if (GetOwnerHandle().IsLive()) applied_ = false;
}

void LiveryModuleComponent::OnDeactivated() {
  // Done before the early returns, so a kept livery also ends the updates.
  SubscriberSlot::UnsubscribeLocal(updateSlot_, kLiveryPass);
  if (moduleItem_.IsEmpty() || keepOnShutdown_) return;
  IShipLivery* livery = livery_.Get();
  if (livery == nullptr) return;
  const uint64_t category = SlotCategory();
  // Same order of tests as in ApplyLivery, so a slot with both bits clears the paint job it put
  // on.
  if (category & kPaintJobBit) {
    livery->ClearPaintJob(false);
  } else if (category & kDecalBit) {
    livery->ClearDecal(static_cast<uint32_t>(decalIndex_), false);
  }
}
