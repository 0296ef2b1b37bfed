/*
 * Starts and stops the noise kernels, the effect cache and the module factories as one unit.
 */
#include "galaxy/bodytextures/kernels/body_texture_module.h"

#include "galaxy/bodytextures/generator_effect_cache.h"
#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/kernels/standin_planet_surface_kernels.h"
#include "galaxy/bodytextures/noise_module_factories.h"

bool StartBodyTextureModule() {
  noise_kernels::RegisterNoiseKernels();
  noise_kernels::RegisterStandInPlanetSurfaceKernels();
  const bool cache = GeneratorEffectCache::Register(GeneratorEffectCache::kPoolSize);
  // The factory call stands first, so && cannot skip it when the cache failed.
  return RegisterNoiseModuleFactories() && cache;
}

void StopBodyTextureModule() {
  // Undoes the start-up steps in reverse order.
  UnregisterNoiseModuleFactories();
  GeneratorEffectCache::Unregister();
  noise_kernels::UnregisterStandInPlanetSurfaceKernels();
  noise_kernels::UnregisterNoiseKernels();
}
