// MaterialBindingProvider: creates and releases MaterialBinding objects and
// owns what they share (the pool: per model resource the shared material
// uses). Model instances, greeble models and debris ask it for bindings. It
// also loads one package of "MaterialParameter" resources ("Win32/" and
// "/" and the package name: the path keeps its doubled separator) and looks
// them up by name for parameter sources.
//
// Threads: creation and release run under one recursive lock shared by
// every provider (the same thread may enter again); the bindings
// themselves belong to the main thread.
// Bad input: releasing a slot that holds null does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/modelparts/material_binding.h"

class ResourceOverlay;
class ResourceOverlayNode;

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

  // Loads the package into a node of its own (the resource lock held while
  // the load is requested, the queue processed after); false when the
  // resource system is down or a package is loaded.
  bool LoadPackage(const char* packageName);
  void ReleasePackage();
  // "Win32//<package>".
  static std::string PackagePath(const char* packageName);

  MaterialBindingPool& Pool() { return pool_; }
  uint32_t LiveBindings() const { return pool_.liveBindings; }
  ResourceOverlayNode* PackageNode() const { return packageNode_; }
  ResourceOverlay* PackageEntry() const { return packageEntry_; }

 private:
  MaterialBindingPool pool_;
  ResourceOverlayNode* packageNode_ = nullptr;
  ResourceOverlay* packageEntry_ = nullptr;
};
