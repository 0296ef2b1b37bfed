// The item database's game-object parts: the database component (registers
// IItemDatabase, opens the item overlays when its object starts, builds in
// readiness phase 1, runs the data manager once a frame and tears down in
// phase 3), the unload-hold component, the item load activity and the
// module registration of the item types, pools and factories.
//
// Game thread. The database reads its resource root from the resource
// manager's root folder; its component data's third word is the shared
// item data name (a text slot relative to "Win32/", or null).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/items/item_database.h"
#include "src/core/app/subscriber_hub.h"

class ItemDatabaseComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ItemDatabase";
  static constexpr uint32_t kClassKey = 0x95CEDA09u;

  ItemDatabaseComponent(GameObject* owner, const void* data);
  ~ItemDatabaseComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  ItemDatabase& Database() { return database_; }
  // The frame pass: the data manager's update.
  bool FramePass(float dt);

  SubscriberSlot frameSlot_;

 private:
  ItemDatabase database_;
  bool subscribed_ = false;
};

// Holds the database's unloads from phase 1 to phase 3.
class ItemDataHoldComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ItemDataHold";
  static constexpr uint32_t kClassKey = 0x42262FCCu;

  ItemDataHoldComponent(GameObject* owner, const void* data);

  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool Holding() const { return holding_; }

 private:
  bool holding_ = false;
};

// Waits for an item's data: parameter 0 the item name (a text slot),
// parameter 1 non-zero: not ready to start until the data is loaded,
// parameter 2 non-zero: blocking while it is not. Holds the item's data
// while it lives.
class LoadItemActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "LoadItemActivity";
  static constexpr uint32_t kClassKey = 0x379C8B41u;

  LoadItemActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  bool IsBlocking() const override;
  float GetFloat() const override { return 0.0f; }
  int32_t GetInt() const override { return 0; }

  const ItemHandle& Item() const { return item_; }
  const ItemDataRef& DataRef() const { return data_; }

 private:
  IItemDatabase* database_ = nullptr;
  ItemHandle item_;
  ItemDataRef data_;
};

// Registers the item resource types, the activity factory and the two
// component factories (counted); the unregistration undoes it in reverse.
void RegisterItemDatabaseModule();
void UnregisterItemDatabaseModule();
