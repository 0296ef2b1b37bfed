// Activity factories: ActivityFactory makes and destroys the activities of
// one class; ActivityType<T> stands behind each class with a pool of blocks
// of n elements (one block reserved, an optional maximum block count) and a
// registration in the "activity" registry (or another one) under the class key (the DJB2 of
// the lower-cased class name, or the constant the class is known by).
//
// A type lives from its module's start-up to its shutdown; Create and
// Destroy run on the game thread. Create answers null when the pool yields
// nothing or the type could not be set up.
#pragma once

#include <cstdint>
#include <new>

#include "engine/activities/activity.h"
#include "engine/objects/module_types.h"
#include "src/core/app/pooled_factory_storage.h"

class ActivityFactory {
 public:
  virtual ~ActivityFactory() = default;
  // block null: the class's default block.
  virtual Activity* Create(IActivityOwner* owner, const uint32_t* block, uint32_t words) = 0;
  virtual void Destroy(Activity* activity) = 0;
  virtual const char* ClassName() const = 0;
  // The class's default block (null when it has none).
  const uint32_t* DefaultBlock() const { return defaultBlock_; }
  uint32_t DefaultWords() const { return defaultWords_; }
  void SetDefaultBlock(const uint32_t* block, uint32_t words) {
    defaultBlock_ = block;
    defaultWords_ = words;
  }

 private:
  const uint32_t* defaultBlock_ = nullptr;
  uint32_t defaultWords_ = 0;
};

// The factory registered under a class key in "activity", or null.
ActivityFactory* FindActivityFactory(uint32_t classKey);

template <class T>
class ActivityType final : public ActivityFactory {
 public:
  // registry: the registry the factory is found in ("activity" unless a
  // subsystem keeps its own).
  ActivityType(const char* className, uint32_t elementsPerBlock, uint32_t maxBlocks = FixedPool::kUnlimitedBlocks,
               uint32_t classKey = 0, FactoryRegistryCell& registry = gActivityFactoryRegistry)
      : className_(className),
        storage_(registry, classKey != 0 ? classKey : ClassKeyOf(className), static_cast<ActivityFactory*>(this),
                 static_cast<uint32_t>(sizeof(T)), elementsPerBlock, maxBlocks) {}

  Activity* Create(IActivityOwner* owner, const uint32_t* block, uint32_t words) override {
    void* memory = storage_.Alloc();
    if (memory == nullptr) return nullptr;
    if (block == nullptr) {
      block = DefaultBlock();
      words = DefaultWords();
    }
    T* activity = new (memory) T(owner, block, words);
    activity->factory_ = this;
    return activity;
  }
  void Destroy(Activity* activity) override {
    activity->~Activity();
    storage_.Free(activity);
  }
  const char* ClassName() const override { return className_; }

  FixedPool* Pool() const { return storage_.Pool(); }
  bool IsRegistered() const { return storage_.IsRegistered(); }
  uint32_t ClassKey() const { return storage_.ClassKey(); }

 private:
  const char* className_;
  PooledFactoryStorage storage_;
};

// T's activity type (its kClassName, blocks of T::kPoolElements, no limit on
// the blocks; classKey 0: the key of the name), owned by the module's types.
template <class T>
ActivityType<T>* MakeActivityType(ModuleTypes& types, uint32_t classKey = 0) {
  return types.Own(new (std::nothrow)
                       ActivityType<T>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, classKey));
}
