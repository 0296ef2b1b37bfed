// ModularStationLayoutComponent (key 0x2E20F60E): on a station made of
// module items. On the machine with authority it builds the station once,
// in readiness phase 2 after every module item's data has loaded: a tree
// of "StationModuleBase" objects as StationLayoutPlanner plans it, the
// root below the station, each module below its parent. The root's handle
// is replicated; other machines receive the objects and build nothing.
//
// Prototype data: a slot to the module item names (text slots), their
// count, the minimum module count and the (exclusive) maximum (four u32;
// modular_station_layout_data.h reads them). A list that does not lie in
// the arena reads as empty.
//
// The generator is seeded, when the component is made, with the process's
// layout seed (1 until a layout is built; each build stores its next draw
// mod 10000), and draws the target count when the data is first read (at
// initialise at the latest). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/serialisation/random.h"

class IModularStationLayout {
 public:
  static constexpr const char* kInterfaceName = "IModularStationLayout";

  // Empty until built (or replicated).
  virtual GameObjectHandle GetRootModule() const = 0;

 protected:
  ~IModularStationLayout() = default;
};

class ModularStationLayoutComponent final : public ComponentBase, public IModularStationLayout {
 public:
  static constexpr const char* kClassName = "ModularStationLayoutComponent";
  static constexpr uint32_t kClassKey = 0x2E20F60Eu;
  static constexpr uint32_t kPoolElements = 20;

  ModularStationLayoutComponent(GameObject* owner, const void* data);

  GameObjectHandle GetRootModule() const override { return root_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { mayBuild_ = false; }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // The prototype data (read once, before the item lookups).
  void ReadData();
  uint32_t TargetCount() const { return target_; }
  uint32_t ModulesBuilt() const { return built_; }
  bool IsBuilt() const { return done_; }

 private:
  void Build();

  struct Entry {
    ItemHandle item;
    ItemDataRef data;
  };
  std::vector<oStringA> names_;
  std::vector<Entry> entries_;
  MersenneTwister random_;
  uint32_t minimum_ = 0;
  uint32_t maximum_ = 0;
  uint32_t built_ = 0;
  uint32_t target_ = 0;
  GameObjectHandle root_;
  bool mayBuild_ = false;
  bool done_ = false;
  bool dataRead_ = false;
};
