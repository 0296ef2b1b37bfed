/*
 * Drives an item database through the life of its owning component: overlays open on attach, the
 * build runs in readiness phase 1, updates run once a frame after that, and phase 3 tears it down.
 * A second component and an activity reach the same database through its interface, one to hold
 * back unloads and the other to keep one item's data and wait for it. A use count shared by the
 * module functions keeps the types and factories registered until the last user leaves.
 */
#include "game/items/item_database_component.h"

#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_manager.h"

namespace {

const char* SharedDataName(const void* data) {
  if (data == nullptr) return nullptr;
  // The slot is a 32-bit offset, so it has to be converted to a pointer before use.
  return Ptr32<const char>::FromOffset(static_cast<const uint32_t*>(data)[2]).Get();
}

oStringA ResourceRoot() {
  ResourceManager* manager = ResourceManager::Get();
  return manager != nullptr ? manager->rootFolder : oStringA();
}

const UpdatePass<ItemDatabaseComponent, &ItemDatabaseComponent::frameSlot_, float, &ItemDatabaseComponent::FramePass>
    kItemDatabaseFramePass;

struct ItemModule {
  ComponentType<ItemDatabaseComponent> database{ItemDatabaseComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                ItemDatabaseComponent::kClassKey};
  ComponentType<ItemDataHoldComponent> hold{ItemDataHoldComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                            ItemDataHoldComponent::kClassKey};
  ActivityType<LoadItemActivity> load{LoadItemActivity::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                      LoadItemActivity::kClassKey};
};

std::unique_ptr<ItemModule> gModule;
int32_t gModuleUsers = 0;

}  // namespace

// --- ItemDatabaseComponent ------------------------------------------------------

ItemDatabaseComponent::ItemDatabaseComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), database_(ResourceRoot(), SharedDataName(data)) {}

// Covers destruction without a phase 3; after one, the flag is already false and nothing is
// unsubscribed twice.
ItemDatabaseComponent::~ItemDatabaseComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kItemDatabaseFramePass);
}

void ItemDatabaseComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IItemDatabase>(registry, &database_, clearing);
}

void ItemDatabaseComponent::OnAttached() { database_.LoadInstanceOverlays(); }

void ItemDatabaseComponent::OnActivated() { database_.RegisterReleaser(); }

bool ItemDatabaseComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // While overlays are still loading this returns before the subscription, so no frame pass runs
  // on a half-built database.
  if (!database_.BuildDatabase(&reporter)) return false;
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kItemDatabaseFramePass) != nullptr;
  return true;
}

bool ItemDatabaseComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  // Updates stop before the first tear-down attempt. Phase 3 can be asked again while handles
  // remain, and the cleared flag makes later asks go straight to TearDown.
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kItemDatabaseFramePass);
    subscribed_ = false;
  }
  return database_.TearDown(&reporter);
}

bool ItemDatabaseComponent::FramePass(float) {
  database_.UpdateAll();
  return false;
}

// --- ItemDataHoldComponent ------------------------------------------------------

ItemDataHoldComponent::ItemDataHoldComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

bool ItemDataHoldComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // Holds are counted in the database, so a repeated ask must not add a second one that phase 3
  // would never release.
  if (holding_) return true;
  auto* database = LookupInterface<IItemDatabase>();
  if (database == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
    return false;
  }
  database->HoldUnloads(true);
  holding_ = true;
  return true;
}

bool ItemDataHoldComponent::ReadinessPhase3(ReadinessReporter&) {
  if (holding_) {
    // The interface is looked up afresh, since the database may have been unbound since phase 1;
    // then only the flag is cleared.
    if (auto* database = LookupInterface<IItemDatabase>()) database->HoldUnloads(false);
    holding_ = false;
  }
  return true;
}

// --- LoadItemActivity -----------------------------------------------------------

LoadItemActivity::LoadItemActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  database_ = owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr;
  if (database_ != nullptr) {
    // The item is resolved once, here; later checks only ask whether its data is loaded.
    item_ = database_->FindItem(DataText(Param(0)));
    data_ = item_.GetDataRef();
  }
}

bool LoadItemActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (Param(1) != 0 && !data_.IsLoaded()) return AppendItemDataWait(&reporter, item_, data_);
  return true;
}

bool LoadItemActivity::IsBlocking() const { return Param(2) != 0 && !data_.IsLoaded(); }

// --- Module ---------------------------------------------------------------------

void RegisterItemDatabaseModule() {
  if (gModuleUsers++ > 0) return;
  RegisterItemDatabaseTypes();
  gModule = std::make_unique<ItemModule>();
}

void UnregisterItemDatabaseModule() {
  // With two users, the first call takes the count from 2 to 1 and returns, and the second reaches
  // 0 and unregisters. A call at 0 leaves the count alone.
  if (gModuleUsers == 0 || --gModuleUsers > 0) return;
  gModule.reset();
  UnregisterItemDatabaseTypes();
}
