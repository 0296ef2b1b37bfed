/*
 * Keeps the start-flow stage and the handle of one pre-flight check object. The stage is loaded
 * from and captured into the commander record through a subscription made at activation and ended
 * at deactivation. StartPreflight creates the object and FinishPreflight lets go of its handle,
 * raising the stage when the check was finished.
 */
#include "game/commander/preflight_check_component.h"

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"

void PreflightCheckComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPreflightCheck>(registry, this, clearing);
}

void PreflightCheckComponent::OnActivated() {
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Subscribe(this);
}

void PreflightCheckComponent::OnDeactivated() {
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Unsubscribe(this);
}

void PreflightCheckComponent::StartPreflight() {
  // One check at a time: a second call does nothing until FinishPreflight clears the handle.
  if (preflight_.IsSet()) return;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const auto* player = LookupInterface<IPlayerCharacter>();
  if (spawner == nullptr) return;
  const GameObjectHandle ship = player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
  const GameObjectHandle object = spawner->CreateObject(kPreflightPrototype, true, ship);
  GameObject* created = GameObject::FromHandle(object);
  if (created == nullptr) return;
  created->GoLive();
  // Stored only once the object exists and has gone live, so a failed creation can be tried again.
  preflight_ = object;
}

void PreflightCheckComponent::FinishPreflight(bool finished) {
  if (finished) {
    // The finished check hands the ship back to its pilot in assist mode 2.
    const auto* player = LookupInterface<IPlayerCharacter>();
    if (player != nullptr) {
      if (auto* control = player->GetCurrentShip().GetInterfacePlain<IShipControl>()) {
        control->flightAssistMode = kFinishedAssistMode;
      }
    }
    // Raising never lowers: a stage already above kStartComplete stays.
    RaiseStage(kStartComplete);
  }
  preflight_ = GameObjectHandle();
}

void PreflightCheckComponent::OnCommanderRecord(Event event, CommanderRecord& record) {
  switch (event) {
    case kApplied:
      stage_ = static_cast<int32_t>(record.startupState);
      break;
    case kReapplied:
      stage_ = 0;
      break;
    case kCapture:
      record.startupState = static_cast<uint32_t>(stage_);
      break;
    default:
      break;
  }
}
