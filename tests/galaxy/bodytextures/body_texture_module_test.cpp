// The module start-up: every technique of the seven noise effects finds
// its kernel, the body-class effects theirs, and the factories and the
// effect cache's component type are registered; shutdown takes them away.
#include <gtest/gtest.h>

#include <string>

#include "galaxy/bodytextures/generator_effect_cache.h"
#include "galaxy/bodytextures/kernels/body_texture_module.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "galaxy/bodytextures/noise_module_factories.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/app/factory_registry.h"

namespace {

TEST(BodyTextureModule, StartRegistersKernelsAndFactoriesAndStopRemovesThem) {
  const char* kernels[] = {"noisegen.0",    "noisegen.13",   "noisegen.38",    "noisegen.51",
                           "noisenormal.1", "bodyclass.0.0", "bodyclass.38.10"};
  ASSERT_TRUE(StartBodyTextureModule());
  ASSERT_TRUE(StartBodyTextureModule());
  for (const char* k : kernels) EXPECT_TRUE(sd3d::FindPixelKernel(k)) << k;
  EXPECT_NE(FindNoiseModuleFactory(ClassKeyOf("GasGiantModule")), nullptr);
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, GeneratorEffectCache::kClassKey), nullptr);
  StopBodyTextureModule();
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, GeneratorEffectCache::kClassKey), nullptr);
  for (const char* k : kernels) EXPECT_FALSE(sd3d::FindPixelKernel(k)) << k;
  EXPECT_EQ(gNoiseModuleFactoryRegistry.registry, nullptr);
}

}  // namespace
