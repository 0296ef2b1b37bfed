/*
 * Plans a station as a tree of modules and spawns it once, on the machine with authority.
 * OnAttached reads the settings and resolves the names to items; phase 2 waits for the items'
 * data, then Build turns the planner's placements into objects. One generator supplies the target
 * count, the layout and the next seed in that order, so an extra draw anywhere changes the
 * station. mayBuild_ follows the authority, and done_ prevents a second build.
 */
#include "game/stations/modules/modular_station_layout_component.h"

#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/replicated_values.h"
#include "game/items/item_load_waits.h"
#include "game/stations/modules/modular_station_layout_data.h"
#include "game/stations/modules/station_layout.h"
#include "game/stations/modules/station_module_component.h"
#include "game/stations/modules/station_module_record.h"

ModularStationLayoutComponent::ModularStationLayoutComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  // The seed is taken at construction, so two components made before either has built start from
  // the same seed.
  random_.Seed(StationLayoutSeed());
}

void ModularStationLayoutComponent::ReadData() {
  // TargetCount draws from the generator, so a second read would shift all later draws as well as
  // replace the target.
  if (dataRead_) return;
  dataRead_ = true;
  ModularStationLayoutSettings settings = ReadModularStationLayoutData(Data(), DataBytes());
  minimum_ = settings.minimum;
  maximum_ = settings.maximum;
  names_ = std::move(settings.names);
  target_ = StationLayoutPlanner::TargetCount(random_, minimum_, maximum_);
}

void ModularStationLayoutComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModularStationLayout>(registry, this, clearing);
}

void ModularStationLayoutComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&root_));
}

void ModularStationLayoutComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&root_);
}

// Phase 2 looks only at mayBuild_, so the value taken in OnAttached is renewed when the authority
// is checked.
void ModularStationLayoutComponent::OnAuthorityChecked() { mayBuild_ = GetOwnerHandle().HasLocalAuthority(); }

void ModularStationLayoutComponent::OnAttached() {
  ReadData();
  mayBuild_ = GetOwnerHandle().HasLocalAuthority();
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  entries_.clear();
  for (const oStringA& name : names_) {
    Entry entry;
    if (items != nullptr) entry.item = items->FindItem(name.Text());
    if (entry.item.IsEmpty()) {
      ObjectLogFormat(1, "ModularStationLayoutComponent: no module item '%s'", name.Text());
      // Names without an item are dropped, so positions in entries_ can differ from those in
      // names_. The planner's module numbers refer to entries_.
      continue;
    }
    entry.data = entry.item.GetDataRef();
    entries_.push_back(entry);
  }
}

bool ModularStationLayoutComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  for (const Entry& entry : entries_) {
    // Machines that will not build wait for the data too.
    if (!entry.data.IsLoaded()) return AppendItemDataWait(&reporter, entry.item, entry.data);
  }
  if (!mayBuild_ || done_) return true;
  Build();
  return true;
}

void ModularStationLayoutComponent::Build() {
  // Set before anything can fail: an attempt that ends early, on an empty layout or a missing
  // spawner, is not repeated, and IsBuilt then answers true with no modules built.
  done_ = true;
  std::vector<StationModuleInfo> infos(entries_.size());
  // infos[i] describes entries_[i], so a placement's module number is valid for both.
  for (size_t i = 0; i < entries_.size(); ++i) ReadStationModuleInfo(entries_[i].item, &infos[i]);
  StationLayoutPlanner planner(infos);
  const std::vector<StationPlacement> layout = planner.Build(random_, target_);
  // Drawn after the planning, so it does not affect this layout. The stored seed lies between 0
  // and 9999.
  SetStationLayoutSeed(random_.Next() % 10000);
  if (planner.LeftOut() > 0) {
    ObjectLogFormat(1, "ModularStationLayoutComponent: %u modules past %u levels or %u modules left out",
                    planner.LeftOut(), StationLayoutPlanner::kMaxDepth, StationLayoutPlanner::kMaxModules);
  }
  if (layout.empty()) return;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const bool localOnly = flow == nullptr || !flow->IsOnline();
  // made[i] is the object of layout[i]. It has its full size from the start because the loop below
  // holds references into it.
  std::vector<GameObjectHandle> made(layout.size());
  root_ = spawner->CreateObject("StationModuleBase", localOnly, GetOwnerHandle());
  auto* rootModule = static_cast<StationModuleComponent*>(root_.GetInterfacePlain<IStationModule>());
  GameObject* rootObject = GameObject::FromHandle(root_);
  if (rootModule == nullptr || rootObject == nullptr) {
    // Cleared so that GetRootModule answers empty and not with an object that cannot serve as a
    // root.
    root_ = GameObjectHandle();
    return;
  }
  rootModule->SetModuleData(GetOwnerHandle(), entries_[layout[0].module].item, oStringA());
  rootModule->SetRoot(true);
  rootObject->GoLive();
  made[0] = root_;
  built_ = 1;
  for (size_t i = 1; i < layout.size(); ++i) {
    const StationPlacement& placement = layout[i];
    // The parent's handle must already be filled in, so the loop relies on placements listing a
    // parent before its children. If the parent has no module interface, the child is passed over
    // and its own place in made stays empty.
    const GameObjectHandle& parent = made[placement.parent];
    auto* module = static_cast<StationModuleComponent*>(parent.GetInterfacePlain<IStationModule>());
    if (module == nullptr) continue;
    if (module->AddChildModule(&made[i], parent, entries_[placement.module].item, oStringA(placement.node.c_str()))) {
      ++built_;
    }
  }
}
