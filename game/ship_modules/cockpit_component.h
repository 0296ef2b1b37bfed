// CockpitComponent (key 0x9BB94665): the component of a ship's cockpit
// module object ("ShipCockpit"). It hangs the cockpit's rig on the node of
// the ship's rig that its mount names, runs the cockpit's machine
// "CockpitState" (its normal and breached states), breaches the canopy
// when the module's health falls below the definition's threshold (posting
// "$CockpitBreach;" as a kind 2 message) and returns to normal once it is
// repaired, tells the audio conditions whether the cockpit has lost its
// atmosphere, shares ten of the ship's damage and impact parameters under
// the module's qualified names, spawns the breathing mask and up to two
// crew figures, places the cockpit's lights and keeps a copy of the ship's
// three control values for what hangs below it.
//
// Definition words, in order: normal state name, breached state name
// (texts), breach threshold, light vector A (three floats), light vector B
// (three floats), light name (text, null for none), lighting value (0 for
// none), second crew prototype (text, null for none).
//
// The crew figures hang on the root node of the cockpit's own rig.
//
// Game thread; the passes run in their hub between the game thread's
// calls.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/ship_control_values.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class CockpitComponent final : public ComponentBase, public ICockpit, public ICockpitState {
 public:
  static constexpr const char* kClassName = "CockpitComponent";
  static constexpr uint32_t kClassKey = 0x9BB94665u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kMachineName = "CockpitState";
  static constexpr const char* kNormalAtStart = "Normal";
  static constexpr const char* kBreachedAtStart = "Canopy Breached";
  static constexpr const char* kMaskPrototype = "BreathingMask";
  static constexpr const char* kBreachMessage = "$CockpitBreach;";
  static constexpr int32_t kBreachMessageKind = 2;
  // The list phases of the rig, breach and light passes.
  static constexpr int32_t kRigList = 9;
  static constexpr int32_t kBreachList = 1;
  static constexpr int32_t kLightList = 9;

  // Definition words.
  enum Word : uint32_t {
    kNormalStateWord = 0,
    kBreachedStateWord = 1,
    kThresholdWord = 2,
    kLightVectorAWord = 3,
    kLightVectorBWord = 6,
    kLightNameWord = 9,
    kLightingValueWord = 10,
    kSecondCrewWord = 11,
  };

  CockpitComponent(GameObject* owner, const void* data);
  ~CockpitComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Teardown: a cockpit that never went live counts itself out here.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // The passes.
  bool PlaceRig(float dt);
  bool WatchBreach(float dt);
  bool PlaceLights(float dt);

  // ICockpit
  IBreathingMask* GetBreathingMask() const override;
  void SetMaskRequired(bool required) override { maskRequired_ = required; }
  bool IsMaskRequired() const override { return maskRequired_; }
  void SetBreachedAtStart(bool breached) override { breachedAtStart_ = breached; }
  bool IsBreachedAtStart() const override { return breachedAtStart_; }
  bool IsBreached() const override;
  bool HasCockpitNode() const override { return cockpitNode_ != nullptr; }
  oMatrix44 GetCockpitNodeTransform() const override;
  void CollectCrew(std::vector<GameObjectHandle>* crew) const override;

  // ICockpitState: the breach as 1 or 0 (set before initialise, the state
  // the cockpit starts in), breathing as the mask not being required, and
  // a value kept for the cockpit's copies.
  uint32_t GetBreachState() const override { return IsBreached() ? 1u : 0u; }
  void SetBreachState(uint32_t state) override { breachedAtStart_ = state != 0; }
  void SetBreathing(bool breathing) override { maskRequired_ = !breathing; }
  float GetValue() const override { return value_; }
  void SetValue(float value) override { value_ = value; }

  const GameObjectHandle& MaskObject() const { return mask_; }
  const GameObjectHandle& FirstCrew() const { return crew_[0]; }
  const GameObjectHandle& SecondCrew() const { return crew_[1]; }
  const oStringA& CockpitNodeName() const { return nodeName_; }
  const ShipControlValues& ControlCopy() const { return controlCopy_; }
  bool IsCountedIn() const { return countedIn_; }

  UpdateSlot rigSlot_;
  UpdateSlot breachSlot_;
  UpdateSlot lightSlot_;

 private:
  const char* StateName(uint32_t word) const;
  GameObjectHandle SpawnCrew(const char* prototype);
  void PlaceOnNode();
  void CountOut();

  InterfaceRef<IKinematicRig> shipRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IShipControlValues> shipValues_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHealth> health_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<ILocalTransform> localTransform_;
  InterfaceRef<IRigItemBinding> itemBinding_;
  ShipControlValues controlCopy_;
  const KinematicOutput* cockpitNode_ = nullptr;
  oStringA nodeName_;
  GameObjectHandle mask_;
  GameObjectHandle crew_[2];
  BoundInterface machine_;
  bool breachedAtStart_ = false;
  bool maskRequired_ = false;
  bool countedIn_ = false;
  float value_ = 0.0f;
};
