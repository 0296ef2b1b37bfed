// AnimManagerProviderComponent: the component that offers an object's
// animated model to the object's other components through three interface
// sub-objects, registered in this order: IAnimManagerProvider (the model's
// animation instance), ITransformInput and IPriorityLocation (where the
// model is, for the streaming priority of its data).
//
// The animation instance belongs to the animation manager, which is not
// built yet: until it hands one over the provider answers null. The
// priority location answers the object's place and velocity from its
// ILocation (zero without one) and the full priority 1.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/anim_manager_provider.h"
#include "game/interfaces/priority_location.h"
#include "game/interfaces/transform_input.h"
#include "src/core/app/factory_registry.h"

class AnimManagerProviderComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AnimManagerProviderComponent";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolSize = 32;

  AnimManagerProviderComponent(GameObject* owner, const void* data);

  // Registers the three sub-objects of `component` in their order, or null
  // implementations under the same ids when `component` is null.
  static void RegisterInterfacesOf(AnimManagerProviderComponent* component, ServiceRegistry& registry);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  class AnimProvider final : public IAnimManagerProvider {
   public:
    omAnimInstance* GetAnimInstance() const override { return instance; }
    omAnimInstance* instance = nullptr;
  };
  class TransformInput final : public ITransformInput {};
  class PriorityLocation final : public IPriorityLocation {
   public:
    explicit PriorityLocation(const AnimManagerProviderComponent& owner) : owner_(owner) {}
    oVector4 GetPriorityPosition() const override;
    oVector4 GetPriorityVelocity() const override;
    float GetPriority() const override { return 1.0f; }

   private:
    const AnimManagerProviderComponent& owner_;
  };

  AnimProvider animProvider;
  TransformInput transformInput;
  PriorityLocation priorityLocation{*this};

 private:
  InterfaceRef<ILocation> location_;
};
