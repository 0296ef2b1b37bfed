// HyperspaceComponent: the transition location of a hyperspace jump and of
// supercruise entry and exit. It builds the copy of the player's ship
// ("HyperspaceShip") from what the player sees of the real one (sensor
// value, model, pilot, ship type, transform, cockpit state), points the game
// camera at it, makes the intra effect of the transition's kind and drives
// the state machine "HyperspaceEffects": the location is ready once that
// machine is at "ReadyForHyperspaceEntry"; it is told "InHyperspace" when
// the location is activated and "LeaveHyperspace" once the game flow is
// "EnteringLocation". When the location arrives as the current one the real
// ship is handed to the copy's cockpit. The location's objects find the
// four per-frame hubs of a location's scene (view advance and the frame of
// reference shifts) on the transition itself, and a fifth that it runs
// every frame with the frame time.
//
// Data: the item name (a NUL-terminated text), then the intro flag and the
// outro flag (a byte each). The kind is 1 with the intro flag, else 2 with
// the outro flag, else 0. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

// The hub a transition location runs every frame with the frame time; the
// tunnel's components subscribe to it through their owner.
struct TransitionFrameHub {
  static constexpr const char* kInterfaceName = "TransitionFrameHub";
};

class HyperspaceComponent final : public ComponentBase,
                                  public IHyperspaceTransition,
                                  public ILocationTransitionListener {
 public:
  static constexpr const char* kClassName = "HyperspaceComponent";
  static constexpr uint32_t kClassKey = 0xBA14562Cu;
  static constexpr const char* kShipPrototype = "HyperspaceShip";
  static constexpr const char* kMachine = "HyperspaceEffects";
  static constexpr const char* kReadyState = "ReadyForHyperspaceEntry";

  HyperspaceComponent(GameObject* owner, const void* data);
  ~HyperspaceComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;

  // IHyperspaceTransition.
  GameObjectHandle GetHyperspaceShip() const override { return ship_; }
  uint32_t GetTransitionKind() const override;

  // ILocationTransitionListener.
  void ArrivedFrom(const GameObjectHandle& other) override;

  // The per-frame update (never done).
  bool Update(float dt);

  const GameObjectHandle& IntraEffect() const { return effect_; }
  const GameObjectHandle& PlayerShip() const { return playerShip_; }
  bool EntryDone() const { return entryDone_; }
  bool LeftHyperspace() const { return leftHyperspace_; }
  const oStringA& ItemName() const { return itemName_; }
  SubscriberHub& FrameHub() { return frameHub_; }
  // The location hubs, in the order of LocationHubs.
  static constexpr uint32_t kLocationHubCount = 4;
  SubscriberHub& LocationHub(uint32_t index) { return locationHubs_[index % kLocationHubCount]; }

  SubscriberSlot updateSlot_;

 private:
  void CopyPlayerShip();
  void Unsubscribe();

  oStringA itemName_;
  bool intro_ = false;
  bool outro_ = false;
  SubscriberHub locationHubs_[kLocationHubCount];
  SubscriberHub frameHub_;
  GameObjectHandle ship_;
  GameObjectHandle effect_;
  GameObjectHandle playerShip_;
  bool entryDone_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  BoundInterface effects_;
  bool leftHyperspace_ = false;
  bool subscribed_ = false;
};
