// StandInStarSystemGenerator: a stand-in for the star-system generator
// until the real one is built. The component registers an
// IStarSystemGeneratorFactory on its owner whose generators make one star
// from the system's sector star: a first step that only starts, a second
// that builds the star and marks the system generated at the wanted level.
// Marked as a stand-in: the real generator registers the same interface.
//
// Generators run on the job thread of the make-ready step; the component's
// hooks on the game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "galaxy/systems/star_system_services.h"

class StandInStarSystemGenerator final : public ComponentBase, public IStarSystemGeneratorFactory {
 public:
  static constexpr const char* kClassName = "StandInStarSystemGenerator";

  StandInStarSystemGenerator(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStarSystemGeneratorFactory>(registry, static_cast<IStarSystemGeneratorFactory*>(this), clearing);
  }
  StarSystemGenerator* Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                              const uint32_t systemKey[2]) override;
};
