/*
 * Runs a named scenario as a spawned object whose state machine tells how far it has got.
 * SetScenarioName makes a scenario pending, InitStandAloneScenario::Start has the manager spawn
 * it, and IsBlocking then holds until the machine leaves its first state. The manager stores just
 * the name and the object's handle; progress is read from the machine on each query.
 */
#include "game/gameflow/standalone_scenario.h"

#include <cstring>

#include "engine/activities/bound_interface.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "game/interfaces/item_database.h"

void StandAloneScenarioManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScenarioService>(registry, this, clearing);
}

StandAloneScenarioManager::State StandAloneScenarioManager::StateOfName(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "Init") == 0) return kInitialising;
  if (std::strcmp(name, "Success") == 0) return kSucceeded;
  if (std::strcmp(name, "Failure") == 0) return kFailed;
  return kRunning;
}

StandAloneScenarioManager::State StandAloneScenarioManager::GetState() const {
  if (!scenario_.IsSet()) return kNone;
  auto* host = scenario_.GetInterfacePlain<IStateMachineHost>();
  BoundInterface machine;
  // An object without a host or machine counts as initialising, so HasStarted stays false for it.
  if (host == nullptr || !host->GetMachine(machine, kMachine)) return kInitialising;
  return StateOfName(machine.GetName());
}

bool StandAloneScenarioManager::GetCurrentScenarioName(oStringA* name) const {
  // A pending scenario has a name but no object and gives false here; the caller's string is then
  // left untouched.
  if (!HasScenarioObject() || name_.IsEmpty()) return false;
  *name = name_;
  return true;
}

void StandAloneScenarioManager::StartScenario() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const GameObjectHandle object = spawner->CreateObject(kPrototype, true, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(object);
  if (made == nullptr) return;
  const auto* items = LookupInterface<IItemDatabase>();
  const ItemHandle item = items != nullptr ? items->FindItemByName(name_) : ItemHandle();
  if (auto* host = object.GetInterfacePlain<IStateMachineHost>()) {
    BoundInterface machine;
    host->StartMachine(machine, kMachine, !item.IsEmpty() ? item.GetName().Text() : nullptr, "Init", nullptr);
  }
  made->GoLive();
  // Stored last, so a start that returned early leaves the name pending and can be tried again.
  scenario_ = object;
}

void StandAloneScenarioManager::StopScenario() {
  // Cleared before the check, so stopping also drops a name that is pending without an object.
  name_ = oStringA();
  if (!scenario_.IsSet()) return;
  scenario_.KillObject(0);
  scenario_ = GameObjectHandle();
}

void StandAloneScenarioManager::RestartScenario() {
  // The copy is needed because StopScenario empties name_. Nothing is spawned here: IsStartPending
  // turns true, and a later StartScenario makes the new object.
  const oStringA name = name_;
  StopScenario();
  SetScenarioName(name);
}

InitStandAloneScenario::InitStandAloneScenario(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      scenarios_(owner != nullptr ? owner->LookupInterface<IScenarioService>() : nullptr) {}

void InitStandAloneScenario::Start() {
  if (scenarios_ != nullptr && scenarios_->IsStartPending()) scenarios_->StartScenario();
}

bool InitStandAloneScenario::IsBlocking() const {
  // A start that made no object does not block, and neither does a missing service.
  return scenarios_ != nullptr && scenarios_->HasScenarioObject() && !scenarios_->HasStarted();
}
