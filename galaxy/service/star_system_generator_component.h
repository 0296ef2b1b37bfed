// StarSystemGeneratorComponent: the star-system generator on the galaxy
// object. It registers IStarSystemGeneratorFactory on its owner; the
// generators it makes resolve their services (the tables of the generator
// data components, SystemAccess and GalaxyModelQueries of the galaxy
// service, the colour tables) on the same owner, and each waits, without
// generating, until those are there and ready.
//
// The hooks run on the game thread; Create runs on the make-ready job's
// thread and keeps no state of its own.
#pragma once

#include "engine/objects/component_base.h"
#include "galaxy/stargen/system_generator_factory.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/serialisation/service_registry.h"

class StarSystemGeneratorComponent final : public ComponentBase, public IStarSystemGeneratorFactory {
 public:
  static constexpr const char* kClassName = "StarSystemGeneratorComponent";

  StarSystemGeneratorComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  StarSystemGenerator* Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                              const uint32_t systemKey[2]) override;

 private:
  // The owner's interfaces as the generators look them up.
  class OwnerFinder final : public ServiceFinder {
   public:
    explicit OwnerFinder(const StarSystemGeneratorComponent* component) : component_(component) {}
    void* FindNewest(InterfaceId id) const override;

   private:
    const StarSystemGeneratorComponent* component_;
  };

  OwnerFinder finder_{this};
  SystemGeneratorFactory factory_{&finder_};
};
