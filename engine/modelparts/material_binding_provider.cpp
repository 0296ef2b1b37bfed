/*
 * Hands out material bindings that share one pool, and keeps at most one mounted package of
 * parameter resources for lookups by name. Each CreateBinding that succeeds has to be matched by a
 * ReleaseBinding, since the destructor expects the pool's live count to be back at zero.
 * LoadPackage sets packageNode_, which opens FindMaterialParameter and bars a further load until
 * ReleasePackage clears it.
 */
#include "engine/modelparts/material_binding_provider.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "engine/modelparts/material_parameter_resource.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"

namespace {

// One lock for every provider's creation and release.
std::recursive_mutex& BindingLock() {
  // Allocated once and never deleted, so a binding released during static destruction can still
  // take the lock.
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

}  // namespace

MaterialBindingProvider::~MaterialBindingProvider() {
  // Bindings never outlive their provider.
  ENGINE_ASSERT(pool_.liveBindings == 0);
  ReleasePackage();
}

std::string MaterialBindingProvider::PackagePath(const char* packageName) {
  char path[512];
  // The prefix ends in a slash of its own, so the name a gives Win32//a. A path longer than 511
  // characters is cut.
  std::snprintf(path, sizeof path, "%s/%s", "Win32/", packageName != nullptr ? packageName : "");
  return path;
}

bool MaterialBindingProvider::LoadPackage(const char* packageName) {
  ResourceManager* manager = ResourceManager::Get();
  if (manager == nullptr || packageNode_ != nullptr || packageName == nullptr || packageName[0] == '\0') return false;
  {
    ResourceCountedLock lock;
    packageNode_ = ResourceSystem::NewOverlayNode(1);
    if (packageNode_ != nullptr) packageEntry_ = MountOverlay(packageNode_, 0, PackagePath(packageName).c_str());
  }
  manager->ProcessQueue();
  return packageNode_ != nullptr;
}

void MaterialBindingProvider::ReleasePackage() {
  if (packageNode_ == nullptr) return;
  ResourceCountedLock lock;
  UnmountOverlay(packageNode_, 0, &packageEntry_);
  // The overlay is unmounted while the node is still held. Clearing the pointer afterwards makes a
  // second call return at once.
  packageNode_->Release();
  packageNode_ = nullptr;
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
  const MaterialParameterType* type = MaterialParameterType::Registered();
  if (type == nullptr || packageNode_ == nullptr) return nullptr;
  return type->FindByName(name, packageNode_);
}
