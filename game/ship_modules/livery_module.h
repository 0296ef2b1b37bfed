// LiveryModuleComponent (key 0xAD07ABB9): the component of a paint job or
// decal module object. Its module item's livery record names the scheme
// and the livery item; the component keeps the livery item's data loaded
// (streamed at the priority of the ship's model), puts the livery on the
// ship through the ship's IShipLivery once the object is live, and takes it
// off again when the object shuts down, unless the station's outfitting
// asked it to keep the livery (ILiveryKeep). ILiveryReapply has it put on
// again at the next update.
//
// A slot whose category has the paint job bit takes a paint job (scheme as
// the livery slot, livery item as the paint job), also when it has the
// decal bit as well; else a slot with the decal bit takes a decal (scheme
// as the placement) at the decal index: the number of the ship's pure
// decal slots before this module's slot, filled or not.
//
// Game thread; the pass runs in its hub between the game thread's calls.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/livery_module.h"
#include "src/core/app/subscriber_hub.h"

class IModule;
class IModuleProvider;
class IPriorityLocation;
class IShipLivery;
struct LiveryRecordTexts;

class LiveryModuleComponent final : public ComponentBase, public ILiveryKeep, public ILiveryReapply {
 public:
  static constexpr const char* kClassName = "LiveryModuleComponent";
  static constexpr uint32_t kClassKey = 0xAD07ABB9u;
  static constexpr uint32_t kPoolSize = 32;
  // The category bits of the two slot kinds.
  static constexpr uint64_t kPaintJobBit = uint64_t{1} << 27;
  static constexpr uint64_t kDecalBit = uint64_t{1} << 33;

  LiveryModuleComponent(GameObject* owner, const void* data);
  ~LiveryModuleComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Never leaves its list.
  bool Update(float dt);

  // ILiveryKeep
  void Keep() override { keepOnShutdown_ = true; }
  // ILiveryReapply
  void Reapply() override;

  bool IsApplied() const { return applied_; }
  bool KeepsOnShutdown() const { return keepOnShutdown_; }
  int32_t DecalIndex() const { return decalIndex_; }
  const ItemDataRef& LiveryData() const { return liveryData_; }

  UpdateSlot updateSlot_;

 private:
  bool ReadRecord(LiveryRecordTexts* out) const;
  bool DataReady(ReadinessReporter& reporter, const ItemHandle& livery);
  uint64_t SlotCategory() const;
  // Paints the ship or applies the decal by the record; false without a
  // record (nothing to apply yet).
  bool ApplyLivery();

  InterfaceRef<IShipLivery> livery_;
  InterfaceRef<IModuleProvider> modules_;
  InterfaceRef<IPriorityLocation> priority_;
  InterfaceRef<IModule> module_;
  ItemHandle moduleItem_;
  ItemHandle liveryItem_;
  ItemDataRef liveryData_;
  bool keepOnShutdown_ = false;
  bool applied_ = false;
  int32_t decalIndex_ = 0;
};
