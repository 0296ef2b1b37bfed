// MalfunctionComponent: the malfunctions a module can have. Its item's
// malfunction record lists them, each with the kinds of event that can
// cause it (1 damage, 2 use, 4 heat), its chance weights while damaged and
// badly damaged, the message key told to the pilot and whether a roll that
// picks it asks the caller to abandon what it did. A malfunction that is
// picked becomes the state of the module's "Malfunctions" state machine
// ("Fine": none), its message key goes to the ship's messages with the
// module's item name, the record's effect plays at the module and the ship
// plays its malfunction cue. A module has one malfunction at a time. Only
// the authority rolls; Force does not ask.
//
// A roll walks the entries that share a kind with the roll and adds each
// one's chance (times the factor) to a running sum: the first entry whose
// sum exceeds the draw in [0, 1) is picked. A cargo hatch module only
// malfunctions while the ship's hold carries cargo.
//
// A module whose item has no malfunction record, or whose object has no
// "Malfunctions" machine, never malfunctions. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/damage_effect_targets.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class ICargoContainer;
class ICargoHatch;
class IDefenceSystem;
class ILocation;
class IModule;
class IModuleHealth;
class IShipAudio;
class IShipMessages;
class IStateMachineHost;

class MalfunctionComponent final : public ComponentBase, public IMalfunctions {
 public:
  static constexpr const char* kClassName = "MalfunctionComponent";
  static constexpr uint32_t kClassKey = 0x1B630DD8u;
  static constexpr uint32_t kPoolSize = 128;
  static constexpr const char* kMachineName = "Malfunctions";
  static constexpr const char* kFineState = "Fine";

  // One entry of the item's malfunction record.
  struct Entry {
    oStringA name;
    uint32_t kinds = 0;
    oStringA messageKey;  // empty: nothing is told
    float chanceBadlyDamaged = 0.0f;
    float chanceDamaged = 0.0f;
    uint32_t result = 0;
  };

  MalfunctionComponent(GameObject* owner, const void* data);
  ~MalfunctionComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { isAuthority_ = true; }
  void OnAuthorityLost() override { isAuthority_ = false; }

  // IMalfunctions.
  bool RollMalfunctions(uint32_t kinds, float factor, bool forced) override;
  bool IsMalfunctioning() const override;
  bool IsActive(const char* pattern) const override;
  bool IsRequested(const char* pattern) const override;
  void ReturnToFine() override;
  void Force(const char* name) override;

  // The roll with its draw r in [0, 1) given.
  bool RollWithDraw(uint32_t kinds, float factor, bool forced, float r);

  // Reads the item's record and binds the machine (going live does this).
  void ApplyItemData();
  const std::vector<Entry>& Entries() const { return entries_; }
  bool HasRecord() const { return hasRecord_; }
  const Entry* Pending() const { return pending_ >= 0 ? &entries_[static_cast<size_t>(pending_)] : nullptr; }

  // The class's update list, which does no work per component.
  bool Update(float dt);
  SubscriberSlot slot_;

 private:
  // Answers whether the entry asks the caller to abandon its action.
  bool Start(size_t index);

  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<ILocation> shipLocation_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<ICargoContainer> hold_;
  InterfaceRef<IShipAudio> audio_;
  InterfaceRef<IModule> module_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<IModuleHealth> health_;
  InterfaceRef<ICargoHatch> hatch_;
  BoundInterface machine_;
  std::vector<Entry> entries_;
  oStringA effectName_;
  uint32_t definitionWord_ = 0;
  int32_t pending_ = -1;
  bool hasRecord_ = false;
  bool isAuthority_ = false;
  bool subscribed_ = false;
};
