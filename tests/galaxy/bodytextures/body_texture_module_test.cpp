// The module start-up: every technique of the seven noise effects finds
// its kernel and the factories are registered; shutdown takes both away.
#include <gtest/gtest.h>

#include <string>

#include "galaxy/bodytextures/kernels/body_texture_module.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "galaxy/bodytextures/noise_module_factories.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace {

TEST(BodyTextureModule, StartRegistersKernelsAndFactoriesAndStopRemovesThem) {
  const char* kernels[] = {"noisegen.0", "noisegen.13", "noisegen.38", "noisegen.51"};
  ASSERT_TRUE(StartBodyTextureModule());
  ASSERT_TRUE(StartBodyTextureModule());
  for (const char* k : kernels) EXPECT_TRUE(sd3d::FindPixelKernel(k)) << k;
  EXPECT_NE(FindNoiseModuleFactory(ClassKeyOf("GasGiantModule")), nullptr);
  StopBodyTextureModule();
  for (const char* k : kernels) EXPECT_FALSE(sd3d::FindPixelKernel(k)) << k;
  EXPECT_EQ(gNoiseModuleFactoryRegistry.registry, nullptr);
}

}  // namespace
