// CockpitFeedbackComponent (key 0x296F4367): the hyperspace ship's stand
// for the real ship's feedback. The cockpit's model and motion graph read
// damage, proximity warnings, impacts and shield hits from the parameters
// of the ship they ride, and the hyperspace ship has no damage model of
// its own, so BindShip copies those parameters (once: the cockpit keeps the
// state the ship entered the jump in) and the ship's heat. It also serves
// as the object's ship event hub and message hub, passing what reaches it
// on to their listeners. No per-frame update.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_messages.h"

class CockpitFeedbackComponent final : public ComponentBase,
                                       public CockpitFeedbackBinder,
                                       public ShipHeatState,
                                       public IShipEventHub,
                                       public IShipMessages {
 public:
  static constexpr const char* kClassName = "CockpitFeedbackComponent";
  static constexpr uint32_t kClassKey = 0x296F4367u;
  // Set to 1 on every binding.
  static constexpr const char* kJumpChargeParam = "JumpChargeProp";

  CockpitFeedbackComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // CockpitFeedbackBinder. A handle whose object is not going live, or
  // that has no heat state or no parameters, binds nothing.
  void BindShip(const GameObjectHandle& ship) override;

  // ShipHeatState, from the copies of the last binding.
  float GetHeat() const override { return heat_; }
  float GetHeatLevel() const override { return heat_ / heatCapacity_; }
  float GetHeatCapacity() const override { return heatCapacity_; }

  // IShipEventHub. Removing moves the last listener into the gap.
  void AddListener(IShipEventListener* listener) override;
  void RemoveListener(IShipEventListener* listener) override;
  void Notify(const ShipEvent& event) override;

  // IShipMessages: the two posts stay silent while muted; Notify reaches
  // every listener whatever.
  void Broadcast(int32_t channel, const oStringA& message) override;
  void AddListener(IShipMessageListener* listener) override;
  void RemoveListener(IShipMessageListener* listener) override;
  void PostRouted(int32_t channel, const oStringA& message) override { Broadcast(channel, message); }
  void Notify(const oStringA& key, const oStringA& itemName) override;
  void SetMuted(bool muted) override { muted_ = muted; }

 private:
  float heat_ = 0.0f;
  float heatCapacity_ = 1.0f;
  std::vector<IShipEventListener*> eventListeners_;
  std::vector<IShipMessageListener*> messageListeners_;
  bool muted_ = false;
};
