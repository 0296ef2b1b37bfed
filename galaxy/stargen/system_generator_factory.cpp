/*
 * Builds a SystemGenerator per call and then hands it the factory's observer; when the allocation
 * fails, the result is null and the observer step is skipped.
 */
#include "galaxy/stargen/system_generator_factory.h"

#include <new>

#include "galaxy/stargen/system_generator.h"

StarSystemGenerator* SystemGeneratorFactory::Create(StarSystem* system, SystemRequest* request, uint32_t wantedLevel,
                                                    const uint32_t systemKey[2]) {
  SystemRequestRef ref(request);
  SystemGenerator* generator =
      new (std::nothrow) SystemGenerator(owner_, ref, system, wantedLevel, systemKey[0], systemKey[1]);
  if (generator != nullptr) generator->observer = observer_;
  return generator;
}
