// The launcher tests' fakes: an item database of launcher and weapon items
// whose fitting records a test lays out in the resource arena, the module
// object of a launcher, gun or limpet controller, the ship's module list
// and its module rack.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_pilots/weapon_commands.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"

namespace launcher_test {

using namespace launcher_commands;

// Items whose fitting records a test lays out: a weapon item (a weapon
// record, perhaps naming a default ammunition) or an ammunition item (an
// ammunition record naming a munition record with a flight and a mine
// word). Every record lies in the item's one data block.
class Items final : public IItemDatabase {
 public:
  // Each flag only links a record into the chain; the words themselves are written either way. A
  // default ammunition is reachable only with weaponRecord set, and flight and mine only with both
  // ammunitionRecord and munitionRecord set.
  struct Layout {
    bool weaponRecord = false;
    // Null leaves the weapon record's ammunition word at zero. Up to 40 characters of the name are
    // kept.
    const char* defaultAmmunition = nullptr;
    bool ammunitionRecord = false;
    bool munitionRecord = false;
    uint32_t flight = 0;
    uint32_t mine = 0;
    // The module's class and size (fitting record words 2 and 3).
    uint32_t moduleClass = 0;
    uint32_t size = 0;
  };

  // Item has no destructor of its own, so each one must be cleared here before the map drops it;
  // otherwise its scope and its arena block would stay allocated.
  ~Items() {
    for (auto& item : items_) item.second->Clear();
  }

  // Builds one item in a single zeroed block: records sit at fixed word positions and the flags
  // decide which link words get filled. The fitting reference resolves through the item's own
  // Scope, whose entry carries the block's address.
  ItemHandle Add(const std::string& name, const Layout& layout) {
    auto item = std::make_unique<Item>();
    // Fitting record (38 words), weapon record (44), ammunition record
    // (9), munition record (38), then the text.
    constexpr uint32_t kFitting = 0, kWeapon = 38, kAmmunition = 82, kMunition = 91, kText = 129, kWords = 140;
    // The block must come from the arena, since the records name each other by arena offset and
    // not by pointer.
    ResourceArena* arena = ResourceArena::Get();
    item->data = static_cast<uint32_t*>(arena->Allocate(4 * kWords, 16));
    // Zeroing matters: a link whose flag is off stays 0, and the text area keeps zero bytes behind
    // the copied name.
    std::memset(item->data, 0, 4 * kWords);
    uint32_t* w = item->data;
    // Turns a word position in the block into the arena offset that a link word holds.
    const auto at = [&](uint32_t word) { return arena->OffsetOf(w + word); };
    // The layout constants are byte offsets, hence the division by 4 to index words.
    if (layout.weaponRecord) w[kFitting + ModuleItemLayout::kWeaponRecord / 4] = at(kWeapon);
    if (layout.defaultAmmunition != nullptr) {
      // The text area runs from word 129 to 139, which is 11 words or 44 bytes. Copying at most 40
      // leaves the last four bytes zero, so even a name cut at 40 characters stays terminated.
      std::strncpy(reinterpret_cast<char*>(w + kText), layout.defaultAmmunition, 40);
      w[kWeapon + ModuleItemLayout::kWeaponDefaultAmmunition / 4] = at(kText);
    }
    if (layout.ammunitionRecord) w[kFitting + ModuleItemLayout::kAmmunitionRecord / 4] = at(kAmmunition);
    if (layout.munitionRecord) w[kAmmunition + kMunitionRecordField / 4] = at(kMunition);
    // Written even when no munition record is linked; nothing in the block then leads to these
    // words.
    w[kMunition + kFlightRecordWord / 4] = layout.flight;
    w[kMunition + kMineRecordWord / 4] = layout.mine;
    w[kFitting + ModuleItemLayout::kClass / 4] = layout.moduleClass;
    w[kFitting + ModuleItemLayout::kSize / 4] = layout.size;
    item->entry.name = name.c_str();
    item->entry.key = ItemKeyOfName(name.c_str());
    item->scope = new Scope();
    // Scope::Find hands out this entry, so resolving the fitting reference ends at the block laid
    // out above.
    item->scope->entry.dataWord = reinterpret_cast<uintptr_t>(item->data);
    item->entry.fitting = ResourceRef(oStringA(("Fittable_" + name + ":fittable").c_str()), item->scope);
    item->entry.fittingWords = kWords;
    // Taken before the move: the Item lives on the heap, so its entry keeps its address when the
    // owning pointer goes into the map.
    ItemEntry* entry = &item->entry;
    items_[name] = std::move(item);
    // The handle points into the Item that the map owns, so it is good only while this name's Item
    // stays in the map.
    return ItemHandle::FromEntry(entry);
  }

  // Lookups by definition or key find nothing, even for added items; only the name lookups search
  // the map.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // A null name is looked up as the empty string, because a std::string can't be built from
    // null.
    const auto found = items_.find(name != nullptr ? name : "");
    return found != items_.end() ? ItemHandle::FromEntry(&found->second->entry) : ItemHandle();
  }
  // Stays empty whatever was added, so code that walks the entries sees no items.
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  // Answers a lookup for any name or type with its one entry, so the text of the fitting reference
  // doesn't affect what it resolves to.
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  struct Item {
    void Clear() {
      // The reference goes first, then the item's own hold on the scope, and the data block last,
      // so the scope's entry isn't left pointing at freed memory while the fitting still refers to
      // it.
      entry.fitting = ResourceRef();
      if (scope != nullptr) scope->Release();
      scope = nullptr;
      ResourceArena::Get()->Free(data);
      data = nullptr;
    }
    ItemEntry entry;
    Scope* scope = nullptr;
    uint32_t* data = nullptr;
  };
  // Held by pointer so that handles to earlier items survive later additions.
  std::map<std::string, std::unique_ptr<Item>> items_;
};

// A launcher or limpet controller module object: its mount, module, trigger,
// weapon with its fire cycle, loaded clip and reserve, and the limpet
// controller. A test sets what each answers.
class Launcher final : public ComponentBase,
                       public IHardpoint,
                       public IModule,
                       public IModuleActivation,
                       public IWeaponControl,
                       public IMagazine,
                       public IAmmoStore,
                       public IDroneController,
                       public IFireGroupTrigger,
                       public IModuleState {
 public:
  Launcher(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The two static flags are read on each pass, registering or clearing, so they should keep their
  // values between passes for the same set of interfaces to be covered.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
    if (offersTrigger) RegisterInterface<IModuleActivation>(registry, this, clearing);
    RegisterInterface<IWeaponControl>(registry, this, clearing);
    RegisterInterface<IMagazine>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
    RegisterInterface<IModuleState>(registry, this, clearing);
    if (limpets) {
      RegisterInterface<IDroneController>(registry, this, clearing);
      RegisterInterface<IFireGroupTrigger>(registry, this, clearing);
    }
  }
  // The weapon drops one round; the fire cycle moves on.
  void Shoot() { --loaded; }
  // The latest recorded trigger value, or false when none has been recorded.
  bool Pressed() const { return !triggers.empty() && triggers.back(); }
  // Counts the recorded true values, not the changes from off to on: true, true, false gives 2.
  int Presses() const {
    int n = 0;
    for (bool on : triggers) n += on ? 1 : 0;
    return n;
  }

  // IHardpoint.
  uint32_t GetKindBits() const override { return kind; }
  // The mount and its module are this same object; the cast is needed because the const method
  // hands out a mutable module.
  IModule* GetModule() const override { return const_cast<Launcher*>(this); }
  bool IsTurreted() const override { return turreted; }
  // IModule.
  ItemHandle GetItem() const override { return item; }
  bool IsItemDataReady() const override { return dataReady; }
  // IModuleActivation.
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  // Shares its record with Fire, so Pressed and Presses work alike for a weapon and a limpet
  // controller.
  void SetTrigger(bool on) override { triggers.push_back(on); }
  bool GetTrigger() const override { return Pressed(); }
  bool GetFiring() const override { return false; }
  bool IsFiring() const override { return false; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t GetDeployState() const override { return kDeployActive; }
  int32_t WeaponCategory() const override { return 2; }
  float WeaponRange() const override { return weaponRange; }
  // IWeaponControl.
  const uint8_t* GetWeaponRecord() const override { return hasWeaponData ? &weaponByte : nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  // Takes no round, and neither does UseRound; a test spends one through Shoot.
  void FireShot() override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  // Stored as given, with no checks and no cycle run behind it, so the state moves only when a
  // caller or the test sets it.
  void SetFireState(int32_t state) override { fireState = state; }
  int32_t GetFireState() const override { return fireState; }
  // Constant, whatever fireState and loaded hold.
  bool IsReady() const override { return false; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool) override {}
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float seconds) override { interval = seconds; }
  float ShotInterval() const override { return interval; }
  AimBlock& Aim() override { return aim; }
  // IMagazine.
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return 8; }
  // Moves nothing from reserve to loaded; a test that needs a finished reload sets both itself.
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  // Not limited to ClipSize.
  void SetRounds(int32_t rounds) override { loaded = rounds; }
  // IAmmoStore.
  uint32_t SlotCount() const override { return 1; }
  // Hands out nothing and leaves reserve as it is.
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  // The slot index is ignored, as there is one slot; TotalRounds therefore gives the same number.
  uint32_t GetRounds(uint32_t) const override { return reserve; }
  uint32_t GetCapacity(uint32_t) const override { return 20; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return reserve; }
  // IDroneController.
  void DroneFinished(const GameObjectHandle&) override {}
  void ConfigureDrone(const GameObjectHandle&) override {}
  void SetupRemoteDrone(const GameObjectHandle&) override {}
  bool IsLaunching() const override { return launching; }
  uint32_t GetCarried() const override { return carried; }
  float GetLaunchRange() const override { return range; }
  // IFireGroupTrigger: the limpet controller's trigger.
  bool IsTriggerable() const override { return true; }
  void Fire(bool pressed) override { triggers.push_back(pressed); }
  void SetInCurrentGroup(bool) override {}
  // IModuleState.
  bool IsOn() const override { return switchedOn; }
  // Fixed, and independent of switchedOn, which only IsOn reports.
  int32_t GetState() const override { return 6; }

  // Read as the interfaces are registered, so set before the object is
  // made (see the fixture's static defaults).
  static inline bool offersTrigger = true;
  // Static, so it applies to all Launcher objects and outlives each of them; a test that changes
  // it must put it back for the next.
  static inline bool limpets = false;

  uint32_t kind = kLauncherKind;
  ItemHandle item;
  bool dataReady = true;
  // Values from SetTrigger and Fire in call order, repeats included.
  std::vector<bool> triggers;
  // The limpet launch range; weaponRange is the separate value behind WeaponRange.
  float range = 0.0f;
  bool hasWeaponData = true;
  // Gives GetWeaponRecord a non-null address. It is a single byte, so a caller may test the
  // pointer but not read record fields through it.
  uint8_t weaponByte = 0;
  int32_t fireState = 2;
  float interval = 0.5f;
  AimBlock aim;
  // Starts two short of the clip of 8. Shoot lowers it with no floor at zero.
  int32_t loaded = 6;
  uint32_t reserve = 10;
  bool launching = false;
  float weaponRange = 0.0f;
  bool turreted = false;
  bool switchedOn = true;
  uint32_t carried = 0;
};

// The ship's module list: entries of module objects with their mounts and
// the ammunition their consumers hold.
class ModuleList final : public IShipModuleList {
 public:
  struct Consumer final : IAmmoConsumer {
    ItemHandle GetAmmunition() const override { return ammunition; }
    void SetAmmunition(const ItemHandle& item) override { ammunition = item; }
    ItemHandle ammunition;
  };
  // Entries and consumers grow together, so one index names a module and its consumer.
  void Add(const GameObjectHandle& module) override {
    entries.push_back(module);
    consumers.push_back(std::make_unique<Consumer>());
  }
  // Blanks the matching entries instead of erasing them, so later indices keep their meaning. With
  // three modules, removing the one at index 1 leaves Count at 3, an empty handle at 1 and the
  // third module still at 2; the consumer at 1 also remains.
  void Remove(const GameObjectHandle& module) override {
    for (GameObjectHandle& entry : entries) {
      if (entry == module) entry = GameObjectHandle();
    }
  }
  IHardpoint* GetHardpoint(int32_t index) const override {
    return InRange(index) ? entries[index].GetInterfacePlain<IHardpoint>() : nullptr;
  }
  IAmmoConsumer* GetAmmoConsumer(int32_t index) const override {
    return InRange(index) ? consumers[index].get() : nullptr;
  }
  GameObjectHandle GetObject(int32_t index) const override {
    return InRange(index) ? entries[index] : GameObjectHandle();
  }
  int32_t Count() const override { return static_cast<int32_t>(entries.size()); }
  // Checks against entries alone, yet guards consumers too, which relies on both vectors having
  // the same length.
  bool InRange(int32_t index) const { return index >= 0 && index < Count(); }

  std::vector<GameObjectHandle> entries;
  // Held by pointer so that a consumer handed out earlier stays valid when the vector grows.
  std::vector<std::unique_ptr<Consumer>> consumers;
};

class Modules final : public IModuleProvider {
 public:
  int32_t GetFirstModuleIndex() const override { return 0; }
  // Inclusive. Three handles give 2, and an empty rack gives -1, so a loop from the first index to
  // the last runs zero times.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(handles.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    // An index outside the rack yields an empty handle.
    return index >= 0 && index < static_cast<int32_t>(handles.size()) ? handles[index] : GameObjectHandle();
  }
  std::vector<GameObjectHandle> handles;
};

}  // namespace launcher_test
