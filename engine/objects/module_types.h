// ModuleTypes: what a module makes on its first start-up and releases on its
// last shut-down: its component types, its resource types and whatever else
// it holds while it is started. Start-ups and shut-downs are counted, so a
// module started twice makes its types once and releases them at the second
// shut-down:
//
//   void StartUp() {
//     if (!state.types.Start()) return;
//     state.types.MakeComponentType<PhysicsSystem>(1, PhysicsSystem::kClassKey);
//     state.surfaces = state.types.Own(new (std::nothrow) PhysicsSurfacesDatabase());
//   }
//   void ShutDown() {
//     if (!state.types.Stop()) return;
//     state.surfaces = nullptr;
//   }
//
// The owned objects are released newest first, so a type goes before the
// types made ahead of it. Call it on the module table's thread (start-up
// and shut-down) while no object or load runs. It allocates nothing of its
// own: a module keeps at most kMaxOwned objects (asserted; a further one is
// released at once and answered as null). A null object (an allocation that
// failed) is kept as nothing.
#pragma once

#include <cstdint>
#include <new>

#include "engine/objects/component_type.h"
#include "src/core/platform/engine_assert.h"

class ModuleTypes {
 public:
  static constexpr uint32_t kMaxOwned = 64;

  ModuleTypes() = default;
  ModuleTypes(const ModuleTypes&) = delete;
  ModuleTypes& operator=(const ModuleTypes&) = delete;

  // Counts a start-up: true on the first, when the module makes its types.
  bool Start() { return starts_++ == 0; }
  // Counts a shut-down: true on the last, once every owned object has been
  // released; false on the others and on one without a start-up.
  bool Stop() {
    if (starts_ == 0 || --starts_ != 0) return false;
    while (count_ != 0) {
      const Owned& owned = owned_[--count_];
      owned.release(owned.object);
    }
    return true;
  }
  bool IsStarted() const { return starts_ != 0; }

  // Keeps an object made with new until the last shut-down; answers it.
  template <class T>
  T* Own(T* object) {
    if (object == nullptr) return nullptr;
    ENGINE_ASSERT(count_ < kMaxOwned);
    if (count_ == kMaxOwned) {
      delete object;
      return nullptr;
    }
    owned_[count_++] = Owned{object, [](void* owned) { delete static_cast<T*>(owned); }};
    return object;
  }
  // T's component type (its kClassName, blocks of elementsPerBlock, no limit
  // on the blocks; classKey 0: the key of the name), owned.
  template <class T>
  ComponentType<T>* MakeComponentType(uint32_t elementsPerBlock, uint32_t classKey = 0) {
    return Own(new (std::nothrow)
                   ComponentType<T>(T::kClassName, elementsPerBlock, FixedPool::kUnlimitedBlocks, classKey));
  }

 private:
  struct Owned {
    void* object;
    void (*release)(void*);
  };
  Owned owned_[kMaxOwned] = {};
  uint32_t count_ = 0;
  uint32_t starts_ = 0;
};
