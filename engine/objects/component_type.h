// Component types: the class descriptor of a component class (create,
// destroy, class name), and the one template that stands behind every
// component type: a pool of blocks of n elements with one block reserved
// (an optional maximum block count, unlimited by default) and a factory
// registration in the "component" registry under the class key (the DJB2 of
// the lower-cased class name, or the constant the type is known by).
//
// A ComponentType lives from its module's start-up to its shutdown (the
// start-up and shutdown thread); Create and Destroy run on the game thread.
// Create answers null when the pool yields nothing; a type whose pool or
// registration could not be made creates nothing.
#pragma once

#include <cstdint>
#include <new>

#include "engine/objects/component_base.h"
#include "src/core/app/pooled_factory_storage.h"
#include "src/core/serialisation/type_id.h"

class ClassDescriptor {
 public:
  virtual ~ClassDescriptor() = default;
  // A new component of the class for owner with its data block; null when
  // none can be made.
  virtual ComponentBase* Create(GameObject* owner, const void* data) = 0;
  // Destroys a component made by Create and gives its storage back.
  virtual void Destroy(ComponentBase* component) = 0;
  virtual const char* ClassName() const = 0;
  virtual int32_t ClassTypeId() const = 0;
  virtual uint32_t ObjectSize() const = 0;
};

// Component factories are class descriptors found in the "component"
// registry.
using ComponentFactory = ClassDescriptor;

template <class T>
class ComponentType final : public ClassDescriptor {
 public:
  // classKey 0: the key of className.
  ComponentType(const char* className, uint32_t elementsPerBlock, uint32_t maxBlocks = FixedPool::kUnlimitedBlocks,
                uint32_t classKey = 0)
      : className_(className),
        storage_(gComponentFactoryRegistry, classKey != 0 ? classKey : ClassKeyOf(className),
                 static_cast<ClassDescriptor*>(this), static_cast<uint32_t>(sizeof(T)), elementsPerBlock, maxBlocks) {}

  ComponentBase* Create(GameObject* owner, const void* data) override {
    void* memory = storage_.Alloc();
    if (memory == nullptr) return nullptr;
    T* component = new (memory) T(owner, data);
    component->descriptor_ = this;
    return component;
  }
  void Destroy(ComponentBase* component) override {
    component->~ComponentBase();
    storage_.Free(component);
  }
  const char* ClassName() const override { return className_; }
  int32_t ClassTypeId() const override { return TypeIdOfClass(); }
  uint32_t ObjectSize() const override { return static_cast<uint32_t>(sizeof(T)); }

  static int32_t TypeIdOfClass() {
    static const int32_t id = gClassTypeIdFamily.Next();
    return id;
  }
  FixedPool* Pool() const { return storage_.Pool(); }
  bool IsRegistered() const { return storage_.IsRegistered(); }
  uint32_t ClassKey() const { return storage_.ClassKey(); }

 private:
  const char* className_;
  PooledFactoryStorage storage_;
};
