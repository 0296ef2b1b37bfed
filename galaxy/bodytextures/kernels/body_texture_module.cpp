#include "galaxy/bodytextures/kernels/body_texture_module.h"

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_module_factories.h"

bool StartBodyTextureModule() {
  noise_kernels::RegisterNoiseKernels();
  return RegisterNoiseModuleFactories();
}

void StopBodyTextureModule() {
  UnregisterNoiseModuleFactories();
  noise_kernels::UnregisterNoiseKernels();
}
