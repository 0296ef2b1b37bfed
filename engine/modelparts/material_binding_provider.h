// MaterialBindingProvider: creates and releases MaterialBinding objects and
// owns what they share (the pool: per model resource the shared material
// uses). Model instances, greeble models and debris ask it for bindings.
//
// Threads: creation and release run under one recursive lock shared by
// every provider (the same thread may enter again); the bindings
// themselves belong to the main thread.
// Bad input: releasing a slot that holds null does nothing.
#pragma once

#include <cstdint>

#include "engine/modelparts/material_binding.h"

class MaterialBindingProvider {
 public:
  static constexpr const char* kInterfaceName = "MaterialBindingProvider";

  MaterialBindingProvider() = default;
  MaterialBindingProvider(const MaterialBindingProvider&) = delete;
  MaterialBindingProvider& operator=(const MaterialBindingProvider&) = delete;
  virtual ~MaterialBindingProvider();

  // A new binding (dirty); null when no memory is left.
  virtual MaterialBinding* CreateBinding(bool directMode, uint32_t creationWord, uint8_t creationByte);
  // Destroys the binding in *slot (when not null) and nulls the slot.
  virtual void ReleaseBinding(MaterialBinding** slot);
  // The loaded "MaterialParameter" resource of that name in the provider's
  // package; null when there is none (or it is not loaded yet).
  virtual const void* FindMaterialParameter(const char* name);

  MaterialBindingPool& Pool() { return pool_; }
  uint32_t LiveBindings() const { return pool_.liveBindings; }

 private:
  MaterialBindingPool pool_;
};
