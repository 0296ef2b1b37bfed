// ModuleRack: the ship component that owns the ship's module slots. The
// rack definition lists the slots (name, accepted categories, class range,
// flags, default module); the rack fills them with module objects, one
// child object per fitted module, made from the item's prototype, and
// answers IModuleProvider for the rest of the game: what is fitted where,
// which object is a slot's module, whether an item fits a slot. At run
// time it swaps a slot's module without a gap (the new module object must
// be ready to go live before it replaces the old one), carries out the
// pilot's module commands (switch on or off, hold, power priority steps),
// gives every slot that names a mount item its deployable mount, tells its
// listeners when its modules change and draws a debug overlay of its slots.
//
// Game thread: the hooks and Update run on the thread of the rack update
// system. Slot handles are counted references.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/ship_loadout.h"
#include "game/ship_modules/module_resource_tables.h"
#include "src/core/app/subscriber_hub.h"

class ModuleRack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "ModuleRack";
  static constexpr uint32_t kClassKey = 0x1CAC2676u;
  static constexpr uint32_t kPoolSize = 32;
  // The prototype a module object is made from when neither its item nor
  // the module tables name one; no prototype has this name.
  static constexpr const char* kNoDefaultPrototype = ModuleResourceTables::kNoDefaultPrototype;
  // The prototype of a slot's deployable mount.
  static constexpr const char* kMountPrototype = "DeployableModuleMount";
  // The category mask of a slot that takes only a cockpit.
  static constexpr uint64_t kCockpitOnly = 1ull << 0;

  // Population modes.
  enum Mode : uint32_t { kFromNamedLoadout = 0, kFromLoadoutObject = 1, kDefaultsCreated = 2 };

  // Overlay layout and colours.
  static constexpr float kOverlayX = 20.0f;
  static constexpr float kOverlayY = 690.0f;
  static constexpr float kOverlayLineHeight = 21.0f;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr uint32_t kAuthorityClashColour = 0xFFFF00FFu;
  static constexpr uint32_t kAuthorityTransferColour = 0xFF7F007Fu;
  static constexpr uint32_t kLiveColour = 0xFF00FF00u;
  static constexpr uint32_t kNotLiveColour = 0xFFFFFF00u;
  static constexpr uint32_t kMissingColour = 0xFFFF0000u;

  struct OverlayLine {
    float x, y;
    uint32_t colour;
    std::string text;
  };

  ModuleRack(GameObject* owner, const void* data);
  ~ModuleRack() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;  // set-up: populate the rack
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { authority_ = true; }
  void OnAuthorityLost() override { authority_ = false; }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // One frame of the rack: pending swaps on the authority, the pilot's
  // module commands, then the listeners when the modules changed.
  void Update();
  // The rack's pass of the frame-update hub, joined while the rack is live
  // (it answers false, so it stays there every frame).
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

  // Loadouts and population.
  void SetLoadoutName(const char* name);
  void SetLoadout(const ShipLoadoutRef& loadout);
  uint32_t GetMode() const { return mode_; }
  // Once: the default module of every slot that takes one.
  void CreateDefaultModules();
  // A module object stored directly in the slot (no pending change); a
  // cockpit-only slot gets none unless forced. A ship whose id has a zero
  // high word gives the module the id ship id + index + 1.
  GameObjectHandle CreateModuleForSlot(uint32_t index, const ItemHandle& item, bool skipFitTest, bool forceCockpit);

  // IModuleProvider: the slots.
  uint32_t SlotCount() const override { return slotCount_; }
  uint64_t SlotCategoryMask(uint32_t index) const override;
  oStringA SlotName(uint32_t index) const override;
  const ModuleSlotDefinition* SlotDefinition(uint32_t index) const override;
  uint32_t SlotFlags(uint32_t index) const override;
  bool IsSlotListed(uint32_t index) const override;
  oStringA SlotRigPostfix(uint32_t index) const override;
  int32_t SlotIndexByName(const char* name) const override;
  bool CanFitItem(const ItemHandle& item, const char* slotName) override;
  bool SlotAcceptsCategory(uint32_t index, const ItemHandle& item) const override;
  // The modules.
  void SetSlotModule(uint32_t index, const GameObjectHandle& module) override;
  void DetachModule(const GameObjectHandle& module) override;
  // Kept for the loadout owner, which fits it.
  void RequestLoadout(const char* loadoutName) override { requestedLoadout_ = oStringA(loadoutName); }
  const oStringA& RequestedLoadout() const { return requestedLoadout_; }
  void RequestModuleOverrides(const std::vector<ModuleOverride>& set) override { requestedOverrides_ = set; }
  const std::vector<ModuleOverride>& RequestedModuleOverrides() const { return requestedOverrides_; }
  GameObjectHandle ModuleInSlot(uint32_t index) const override;
  GameObjectHandle ModuleInSlotByName(const char* name) const override;
  GameObjectHandle LatestModuleInSlot(uint32_t index) const override;
  IDeployableModuleMount* MountInSlot(uint32_t index) const override;
  bool ItemInSlot(uint32_t index, ItemHandle* item) const override;
  uint32_t CountFittedItem(const ItemHandle& item) const override;
  GameObjectHandle ReplaceModule(uint32_t index, const ItemHandle& item, bool skipFitTest, bool retractFirst) override;
  void RemoveModule(uint32_t index) override;
  bool IsSlotPending(uint32_t index) const override;
  bool HasPendingChanges() const override { return !pending_.empty(); }
  bool IsSettled() const override;
  bool IsReady() const override { return ready_; }
  void AddListener(IModuleListener* listener) override;
  void RemoveListener(IModuleListener* listener) override;
  void MarkModulesChanged() override { changed_ = true; }
  // The provider's older operations, over the slots.
  ICockpitModule* FindCockpitModule(const char* moduleName) override;
  void SetProviderValue(uint32_t value) override { (void)value; }
  int32_t GetSlotIndex(const char* slotName) const override { return SlotIndexByName(slotName); }
  bool FitItem(int32_t slot, const void* item) override;
  int32_t GetModuleIndex(const char* moduleName) const override { return SlotIndexByName(moduleName); }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(slotCount_) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 ? ModuleInSlot(static_cast<uint32_t>(index)) : GameObjectHandle();
  }

  // The named loadout's entry recorded for the slot (null when none).
  const ModuleLoadoutEntry* LoadoutEntryOfSlot(uint32_t index) const;
  // Records the named loadout's entry of every slot it names.
  void ApplyLoadout(const ModuleLoadoutRecord* loadout);

  // The debug overlay's lines, and their drawing through the global
  // IDebugTextRenderer.
  std::vector<OverlayLine> OverlayLines() const;
  void DrawDebugOverlay() const;

 private:
  struct SlotEntry {
    GameObjectHandle module;
  };
  struct PendingChange {
    uint32_t slot;
    GameObjectHandle module;  // empty for a removal
    bool retractFirst;
  };

  const ModuleRackDefinition* Definition() const;
  // The definition and its slots (once, when the definition's size is known).
  void ReadDefinition();
  void SizeTables();
  // `named`: the named loadout found for the rack (null: none).
  void Populate(const ModuleLoadoutRecord* named);
  void BindToShip(uint32_t index, const GameObjectHandle& module);
  // The deployable mount of every slot that names a mount item, live.
  void CreateMounts();
  // Makes the module object of an item for a slot (empty when the item
  // does not fit or the spawn fails); id 0 spawns without an id.
  GameObjectHandle CreateModuleObject(uint32_t index, const ItemHandle& item, bool skipFitTest, ObjectId id);
  void Store(uint32_t index, const GameObjectHandle& module);
  void Queue(uint32_t index, const GameObjectHandle& module, bool retractFirst);
  void ApplyPendingChanges();
  // The pilot's toggles, holds and priority steps from the ship's control
  // block, each list cleared once carried out.
  void ApplyModuleCommands();
  bool IsMultiplayer() const;
  // In multiplayer, a shared object of the ship joins each of the ship's
  // sessions.
  void JoinShipSessions(const GameObjectHandle& object) const;
  bool IsCockpitOnly(uint32_t index) const { return SlotCategoryMask(index) == kCockpitOnly; }

  const ModuleRackDefinition* definition_ = nullptr;
  const ModuleSlotDefinition* slots_ = nullptr;
  uint32_t slotCount_ = 0;
  uint32_t mode_ = kFromNamedLoadout;
  oStringA loadoutName_;
  ShipLoadoutRef loadout_;
  std::vector<SlotEntry> slotTable_;
  std::list<PendingChange> pending_;
  std::vector<GameObjectHandle> mounts_;
  std::vector<const ModuleLoadoutEntry*> loadoutEntries_;
  std::vector<IModuleListener*> listeners_;
  // The ship's control block once found (it lasts as long as the ship).
  IShipControl* control_ = nullptr;
  bool changed_ = false;
  bool defaultsCreated_ = false;
  oStringA shipType_;
  bool shipTypeSet_ = false;
  bool authority_ = false;
  bool ready_ = false;
  bool subscribed_ = false;
  oStringA requestedLoadout_;
  std::vector<ModuleOverride> requestedOverrides_;
};

// True when every entry of the loadout names a slot of the rack (and, when
// items are compared, the item fitted there has the entry's item name) and
// every slot that takes no default module has an entry.
bool LoadoutMatchesRack(IModuleProvider& rack, const ShipLoadoutRef& loadout, bool compareItems);
