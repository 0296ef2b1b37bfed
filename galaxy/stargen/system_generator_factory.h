// SystemGeneratorFactory: the star-system generator as the star systems find
// it (IStarSystemGeneratorFactory): it makes one SystemGenerator per system
// to generate, resolving the generator's services on the owner it was built
// with. Register it in the owner's service registry.
//
// Create may be called from any job thread; the factory keeps no state of
// its own beyond the owner. Create never fails for want of a request: a
// system without one is generated as an empty system.
#pragma once

#include "galaxy/systems/star_system_services.h"

class IGenerationObserver;
class ServiceFinder;

class SystemGeneratorFactory : public IStarSystemGeneratorFactory {
 public:
  // `observer` (may be null) is told of every finished generation.
  explicit SystemGeneratorFactory(const ServiceFinder* owner, IGenerationObserver* observer = nullptr)
      : owner_(owner), observer_(observer) {}
  StarSystemGenerator* Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                              const uint32_t systemKey[2]) override;

 private:
  const ServiceFinder* owner_;
  IGenerationObserver* observer_;
};
