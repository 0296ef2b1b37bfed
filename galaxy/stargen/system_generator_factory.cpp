#include "galaxy/stargen/system_generator_factory.h"

#include <new>

#include "galaxy/stargen/system_generator.h"

StarSystemGenerator* SystemGeneratorFactory::Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                                                    const uint32_t systemKey[2]) {
  SystemRequestRef ref(request);
  return new (std::nothrow) SystemGenerator(owner_, ref, system, wantedLevel, systemKey[0], systemKey[1]);
}
