// AIAmbientSpawner: the component of a player's ship that brings
// computer-flown groups into play around it (AmbientSpawnerLogic decides;
// this component is its view of the world): the ship's location, control
// block and supercruise state, the system's figures, the location's ships
// and stations, the game flow's stored flag, the asteroid field of the
// ship's frame and the pilot's interdiction flag. Its groups come from
// GroupSpawners it owns. Activation decides the slots, the update (in the
// activity update hub) spawns, deactivation leaves the list.
//
// Parameter block: AmbientSpawnerData (36 bytes); a shorter block, or one
// with a value that is not finite, is refused with a log line and the
// spawner then spawns nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/ai_groups/ambient_spawner_logic.h"
#include "game/interfaces/ambient_spawner.h"
#include "src/core/app/subscriber_hub.h"

class ILocation;
class ILocationInformation;
class IMainGameFlow;
class IShipControl;
class ISpaceLocationAdmin;
class ISupercruise;

class AIAmbientSpawner final : public ComponentBase, public IAmbientSpawner, private AmbientSpawnerView {
 public:
  static constexpr const char* kClassName = "AIAmbientSpawner";
  static constexpr uint32_t kPoolElements = 8;

  AIAmbientSpawner(GameObject* owner, const void* data);
  ~AIAmbientSpawner() override;

  void NotifyGroupStarted() override { logic_->NotifyGroupStarted(); }
  bool Update(float dt) { return logic_->Update(*this, dt); }

  const AmbientSpawnerLogic& Logic() const { return *logic_; }
  bool Subscribed() const;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<AIAmbientSpawner, &AIAmbientSpawner::slot_, float, &AIAmbientSpawner::Update> kPass;

 private:
  // AmbientSpawnerView.
  const char* MissingService() const override;
  bool HasLocalAuthority() const override;
  bool IsShipOwned() const override;
  bool InSupercruise() const override;
  EncounterSystem System() const override;
  float SmallestDistance() const override;
  void BindAsteroidField() override;
  bool HasAsteroidField() const override { return asteroids_ != nullptr; }
  bool AsteroidWithin(float radius) const override;
  bool GameFlowStoredFlag() const override;
  bool PilotFlag() const override;
  uint32_t NpcShipCount() const override;
  void NpcGroupKinds(oArray<oStringA>& out) const override;
  bool HasStation() const override;
  void Subscribe() override;
  void Unsubscribe() override;
  std::unique_ptr<IAmbientGroupSpawner> CreateGroupSpawner(GroupSpawnRequest request) override;

  AmbientSpawnerData data_;
  bool refused_ = false;
  std::unique_ptr<AmbientSpawnerLogic> logic_;
  const ILocation* location_ = nullptr;
  const IShipControl* control_ = nullptr;
  const ISupercruise* supercruise_ = nullptr;
  const ILocationInformation* system_ = nullptr;
  const ISpaceLocationAdmin* admin_ = nullptr;
  const IMainGameFlow* flow_ = nullptr;
  const IAsteroidField* asteroids_ = nullptr;
};
