// ShipHeatComponent: every ship's heat. It keeps the heat and the heat
// capacity (the third float of the ship item's ship record, read when
// the ship goes live, 100,000 without one), starts a ship whose heat was
// never set at 0.4 of its capacity, lets other components add and set heat
// and change it every frame through modifiers and then the heat absorbers
// (the radiators, heat sinks), adds ambient heat ("StationAmbient") while the
// ship sits inside the volume of the station it is near and its heat is
// below the ceiling, and replicates the heat. The heat level is heat over
// capacity. As the ship's IShipComponentState it gives the cockpit's mix the
// heat level held to 0 to 1 (0 for a level that is not a number), valid
// once the capacity is known (from the ship's first activation on).
//
// Its prototype data is a record of 12 bytes: the update list id (u32),
// the ambient heat rate (f32, heat a second) and the ambient ceiling
// (f32); a shorter record keeps the ship from readying. A capacity that is
// not above 0 would make the level and the replication urgency infinite:
// the ship takes 100,000 instead, reported once. A replicated heat that is
// not finite is not taken.
//
// Pooled (32 reserved), class key 0x9307B2A2. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_component_state.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"

struct ShipHeatSettings {
  uint32_t updateList = 0;
  float ambientRate = 0.0f;
  float ambientCeiling = 0.0f;
};
static_assert(sizeof(ShipHeatSettings) == 12, "the heat model's prototype record");

class ShipHeatComponent final : public ComponentBase,
                                public ShipHeatState,
                                public ShipHeatControl,
                                public IShipComponentState {
 public:
  static constexpr const char* kClassName = "ShipHeatComponent";
  static constexpr uint32_t kClassKey = 0x9307B2A2u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr float kDefaultCapacity = 100000.0f;
  static constexpr float kStartLevel = 0.4f;
  static constexpr const char* kAmbientSource = "StationAmbient";

  ShipHeatComponent(GameObject* owner, const void* data);
  ~ShipHeatComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  // The settings' check.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Once, the capacity: by then every component is ready and the ship has
  // taken its item.
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnVariablesReceived() override;

  // ShipHeatState.
  float GetHeat() const override { return heat_; }
  float GetHeatLevel() const override { return heat_ / capacity_; }
  float GetHeatCapacity() const override { return capacity_; }

  // IShipComponentState.
  bool IsValid() const override { return initialised_; }
  float GetFraction() const override;

  // ShipHeatControl.
  bool AddHeatListener(ShipHeatListener* listener) override;
  bool RemoveHeatListener(ShipHeatListener* listener) override;
  bool AddHeatModifier(ShipHeatModifier* modifier) override;
  bool RemoveHeatModifier(ShipHeatModifier* modifier) override;
  bool AddSecondHeatListener(ShipHeatListener* listener) override;
  bool RemoveSecondHeatListener(ShipHeatListener* listener) override;
  void AddHeat(float amount, const oStringA& source) override;
  void AddHeat(float amount, const char* source) override;
  void SetHeatValue(float value) override { heat_ = value; }
  void SetHeatLevel(float fraction) override { heat_ = capacity_ * fraction; }
  // Absorbers take their share of the heat in every update, in the order
  // they were added; removing drops every occurrence.
  bool AddAbsorber(IHeatAbsorber* absorber) override;
  bool RemoveAbsorber(IHeatAbsorber* absorber) override;
  uint32_t AbsorberCount() const { return absorbers_.Count(); }

  // One frame: ambient heat, the modifiers, the absorbers, the replication
  // urgency.
  bool Update(float dt);

  const ShipHeatSettings& Settings() const { return settings_; }
  bool InUpdateList() const { return updateSlot_.slot.GetState() != SubscriberSlot::kNone; }
  uint32_t ListenerCount() const { return listeners_.Count(); }
  uint32_t SecondListenerCount() const { return secondListeners_.Count(); }
  static bool ZeroCapacityReported() { return gZeroCapacityReported; }

 private:
  void InitialiseCapacity();

  ShipHeatSettings settings_;
  bool settingsValid_ = false;
  bool initialised_ = false;
  UpdateSlot updateSlot_;
  oArray<ShipHeatListener*> listeners_;
  oArray<ShipHeatModifier*> modifiers_;
  oArray<ShipHeatListener*> secondListeners_;
  oArray<IHeatAbsorber*> absorbers_;
  float lastAuthorityHeat_ = 0.0f;
  float heat_ = -1.0f;
  float capacity_ = 0.0f;
  // The last heat known finite (what a bad replicated value gives way to).
  float goodHeat_ = -1.0f;
  static bool gZeroCapacityReported;
  static const UpdatePass<ShipHeatComponent, &ShipHeatComponent::updateSlot_, float, &ShipHeatComponent::Update>
      kUpdatePass;
};
