// The particle system's global state: the particle shader name, the block
// pool, the per-frame collision work counter and the default resource
// context of new instances; created by the graphics start-up and removed at
// shutdown.
//
// Threads: StartUp and ShutDown run on the RunLoop thread while no particle
// job runs; the pool and the counter may be used from any thread between
// them.
#pragma once

#include <atomic>
#include <cstdint>

class ParticleBlockPool;
class ResourceObject;
struct ParticleEffectHeader;

namespace Particles {

// The budget the application's graphics start-up passes.
constexpr uint64_t kDefaultBudgetBytes = 4194304;
constexpr const char* kDefaultShader = "AlphaParticleStandard";

// Interns the shader name (kDefaultShader for null) and creates the block
// pool with budgetBytes of blocks reserved; maxBlocks is the setting
// "Particles"/"MaxBlocks" (0: 8 times the reservation). A pool that cannot
// be created leaves Pool() null. From here on "Particle" items load their
// data blocks through the particle system and child effects are found by
// name (ParticleResources).
void StartUp(uint64_t budgetBytes, const char* shaderName, uint32_t maxBlocks = 0);
// Destroys the pool and releases the shader name, gives the resource type
// its own handler back; harmless when not started.
void ShutDown();

ParticleBlockPool* Pool();
// The interned particle shader name (0 when not started).
uint16_t ShaderName();
// The per-frame collision budget counter.
std::atomic<int32_t>& CollisionWork();
// Finds a loaded "Particle" resource by name in a resource context; set
// by the resource type's handler once effects can be loaded. Without one
// (or when the name is not found) child effects are not started.
using EffectFinder = const ParticleEffectHeader* (*)(ResourceObject* context, const char* name);
void SetEffectFinder(EffectFinder finder);
const ParticleEffectHeader* FindEffect(ResourceObject* context, const char* name);

ResourceObject* DefaultResourceContext();
void SetDefaultResourceContext(ResourceObject* context);

}  // namespace Particles
