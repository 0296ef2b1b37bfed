// Prop value drivers: two components that publish one float on their
// object, as the named value "Prop" and as the material value "Prop" of the
// object's rig model, for the object's model and animation to follow.
//
//   PropMirrorComponent (block 1, IPropMirror): the value of a linked
//     object's IPropValue, read each frame (GamePhaseHubE); without a live
//     linked object the value keeps its last figure.
//   PropFadeComponent (block 20): a fade level that rises by dt a second to
//     1 (GamePhaseHubC) and, after BeginFadeOut, falls by dt a second to 0,
//     when the object is killed; its value pass (GamePhaseHubE) publishes
//     the level. It also turns the object to face its target ship (once as
//     readiness phase 2 and after every physics step, order key 10).
//
// The named value and the material value exist while the component is on
// (secondary on to secondary off). Game thread.
#pragma once

#include <cstdint>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/prop_value.h"
#include "src/core/app/subscriber_hub.h"

class IKinematicRig;
struct PhysicsStepArgument;

// The "Prop" value record as a parameter source of the rig's model.
class PropValueSource final : public MaterialParameterSource {
 public:
  static constexpr const char* kName = "Prop";
  PropValueSource();
  void Contribute(MaterialParamBindings& parameters) override { parameters.AddSourceToAll(&value_); }
  // Stores the value; the version moves when it differs.
  void Store(float value);
  float Value() const { return value_.value; }

 private:
  FloatParamValue value_;
};

// What both drivers share: the source on the rig's model and the named
// value's address while on.
class PropValueBase : public ComponentBase {
 public:
  static constexpr const char* kValueName = "Prop";

  PropValueBase(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  const PropValueSource& Source() const { return source_; }
  // The named value's address; null while off.
  const float* Slot() const { return slot_; }

 protected:
  // Attaches the source and finds the named value.
  void TurnOn();
  void TurnOff();
  void Publish(float value);

 private:
  PropValueSource source_;
  IKinematicRig* rig_ = nullptr;
  float* slot_ = nullptr;
};

class PropMirrorComponent final : public PropValueBase, public IPropMirror {
 public:
  static constexpr const char* kClassName = "PropMirrorComponent";
  static constexpr uint32_t kPoolElements = 1;

  PropMirrorComponent(GameObject* owner, const void* data);
  ~PropMirrorComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // IPropMirror.
  void SetLinkedObject(const GameObjectHandle& handle) override { linked_ = handle; }

  bool Mirror(float dt);

  UpdateSlot slot_;

 private:
  GameObjectHandle linked_;
  bool subscribed_ = false;
};

class PropFadeComponent final : public PropValueBase {
 public:
  static constexpr const char* kClassName = "PropFadeComponent";
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kOrientationKey = 10;

  PropFadeComponent(GameObject* owner, const void* data);
  ~PropFadeComponent() override;

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // The target is the up-vector source and the ship to face.
  void SetTarget(const GameObjectHandle& handle);
  void BeginFadeOut() { fadingOut_ = true; }

  float Level() const { return level_; }
  bool IsFadingOut() const { return fadingOut_; }

  bool PublishLevel(float dt);
  bool Fade(float dt);
  bool Orient(const PhysicsStepArgument& step);
  // Turns the object to face the target ship (when it is live and placed).
  void FaceTarget();

  UpdateSlot valueSlot_;
  UpdateSlot fadeSlot_;
  SubscriberSlot orientSlot_;

 private:
  GameObjectHandle upSource_;
  GameObjectHandle targetShip_;
  SubscriberHub* stepsDoneHub_ = nullptr;
  float level_ = 0.0f;
  bool fadingOut_ = false;
  bool killRequested_ = false;
  bool valueSubscribed_ = false;
  bool fadeSubscribed_ = false;
};
