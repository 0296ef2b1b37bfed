/*
 * Keeps the particle system's process-wide state and hands it out through plain accessors. StartUp
 * interns the shader name, creates the pool and installs the resource hooks, which in turn
 * register the finder that FindEffect calls. ShutDown goes the other way: hooks and finder first,
 * then the pool, then the name.
 */
#include "engine/particles/particle_system.h"

#include <new>

#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_resource.h"
#include "src/core/text/symbol.h"

namespace {

ParticleBlockPool* gPool = nullptr;
uint16_t gShaderName = 0;
std::atomic<int32_t> gCollisionWork{0};
ResourceObject* gDefaultContext = nullptr;
Particles::EffectFinder gFinder = nullptr;

}  // namespace

namespace Particles {

void StartUp(uint64_t budgetBytes, const char* shaderName, uint32_t maxBlocks) {
  const char* name = shaderName != nullptr ? shaderName : kDefaultShader;
  // A name of 0 means none is held, so a repeated StartUp does not intern again and ShutDown
  // releases once for each Intern.
  if (oSymbolTable* table = oSymbolTable::Global(); table != nullptr && gShaderName == 0) {
    gShaderName = table->Intern(name, table->Hash(name), false);
  }
  if (gPool == nullptr) gPool = new (std::nothrow) ParticleBlockPool(budgetBytes, maxBlocks);
  ParticleResources::Install();
}

void ShutDown() {
  ParticleResources::Uninstall();
  delete gPool;
  gPool = nullptr;
  if (oSymbolTable* table = oSymbolTable::Global(); table != nullptr && gShaderName != 0) table->Release(gShaderName);
  gShaderName = 0;
}

ParticleBlockPool* Pool() { return gPool; }
uint16_t ShaderName() { return gShaderName; }
std::atomic<int32_t>& CollisionWork() { return gCollisionWork; }
void SetEffectFinder(EffectFinder finder) { gFinder = finder; }
const ParticleEffectHeader* FindEffect(ResourceObject* context, const char* name) {
  if (gFinder == nullptr || name == nullptr || name[0] == 0) return nullptr;
  return gFinder(context, name);
}
ResourceObject* DefaultResourceContext() { return gDefaultContext; }
void SetDefaultResourceContext(ResourceObject* context) { gDefaultContext = context; }

}  // namespace Particles
