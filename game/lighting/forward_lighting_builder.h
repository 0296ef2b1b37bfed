// ForwardLightingBuilder: keeps the main view's lighting inputs of a
// forward-lit object up to date, once a frame, from its owner's position:
// its own lighting node is hung under the envmap region node that holds the
// position (the envmap instances' default node when none does), and what
// that node inherits (light source, lighting record, lighting transform)
// goes into the builder's view lighting slot: at most twelve lights, the
// record (an empty one clears it) and the transform. The slot is the main
// view's entry of the builder's lighting environment, which the object's
// drawables take through IForwardLightingBuilder.
//
// ForwardLitRigComponent hands that environment to its object's kinematic
// rig once the object goes live; it waits (the "IForwardLightingBuilder"
// interface wait) until a builder on its object or an ancestor has one.
//
// Readiness: the builder's start-up (phase 1) makes the slot, the node and
// the environment in one call; its shutdown (phase 3) releases them. It
// joins the frame update list when its object goes live and leaves it when
// the object is killed.
//
// Threads: the kernel thread (the frame's update pass); the node tree and
// the slot take no locks.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/lighting_location.h"
#include "src/core/app/subscriber_hub.h"

class IEnvmapInstances;
class IKinematicRig;
class ILocation;
class IRenderingService;
class LightingEnvironment;
class LightingNode;
class ViewLightingSlot;

class IForwardLightingBuilder {
 public:
  static constexpr const char* kInterfaceName = "IForwardLightingBuilder";
  // Null before the builder's start-up has run and after its shutdown.
  virtual LightingEnvironment* GetLightingEnvironment() const = 0;

 protected:
  ~IForwardLightingBuilder() = default;
};

class ForwardLightingBuilder final : public ComponentBase, public IForwardLightingBuilder, public ILightingLocation {
 public:
  static constexpr const char* kClassName = "ForwardLightingBuilder";
  static constexpr uint32_t kClassKey = 0x6EDC504Au;
  static constexpr uint32_t kPoolElements = 20;

  ForwardLightingBuilder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ForwardLightingBuilder() override;

  // The services otherwise looked up on the owner (tests).
  struct Services {
    IRenderingService* rendering = nullptr;
    IEnvmapInstances* envmaps = nullptr;
    ILocation* location = nullptr;
  };
  void UseServices(const Services& services);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  LightingEnvironment* GetLightingEnvironment() const override { return environment_; }
  // The object's lighting location is its environment.
  LightingEnvironment* GetLightingLocation() const override { return environment_; }

  // The frame's update (the frame time is not used).
  bool Update(float dt);

  LightingNode* Node() const { return node_; }
  ViewLightingSlot* Slot() const { return slot_; }
  bool Subscribed() const { return subscribed_; }

 private:
  static const UpdatePassInvoker& UpdateKey();
  void LookUp();
  void Leave();
  void Release();

  IRenderingService* rendering_ = nullptr;
  IEnvmapInstances* envmaps_ = nullptr;
  ILocation* location_ = nullptr;
  bool lookedUp_ = false;
  LightingNode* node_ = nullptr;
  LightingEnvironment* environment_ = nullptr;
  ViewLightingSlot* slot_ = nullptr;
  UpdateSlot updateSlot_;
  bool subscribed_ = false;
};

class ForwardLitRigComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ForwardLitRigComponent";
  static constexpr uint32_t kClassKey = 0x65F9D929u;
  static constexpr uint32_t kPoolElements = 20;

  ForwardLitRigComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ForwardLitRigComponent() override;

  // The builder and rig otherwise looked up (tests).
  void UseServices(IForwardLightingBuilder* builder, IKinematicRig* rig);

  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;

  LightingEnvironment* Environment() const { return environment_; }

 private:
  void LookUp();

  // Resolved at the look-up; its pointer is the builder found (null: none).
  ServiceRef builderRef_;
  IKinematicRig* rig_ = nullptr;
  bool lookedUp_ = false;
  LightingEnvironment* environment_ = nullptr;
};
