#include "engine/modelparts/material_binding_provider.h"

#include <mutex>
#include <new>

#include "src/core/platform/engine_assert.h"

namespace {

// One lock for every provider's creation and release.
std::recursive_mutex& BindingLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

}  // namespace

MaterialBindingProvider::~MaterialBindingProvider() {
  // Bindings never outlive their provider.
  ENGINE_ASSERT(pool_.liveBindings == 0);
}

MaterialBinding* MaterialBindingProvider::CreateBinding(bool directMode, uint32_t creationWord, uint8_t creationByte) {
  std::lock_guard<std::recursive_mutex> guard(BindingLock());
  auto* binding = new (std::nothrow) MaterialBinding(this, &pool_, directMode, creationWord, creationByte);
  if (binding != nullptr) ++pool_.liveBindings;
  return binding;
}

void MaterialBindingProvider::ReleaseBinding(MaterialBinding** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> guard(BindingLock());
    delete *slot;
    --pool_.liveBindings;
  }
  *slot = nullptr;
}

const void* MaterialBindingProvider::FindMaterialParameter(const char* name) {
  (void)name;
  return nullptr;
}
