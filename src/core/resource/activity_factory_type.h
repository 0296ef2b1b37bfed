// ActivityFactoryType: the resource type of activity factories (group
// "Project", type "ActivityFactory", tag "activity"). Its items are named by
// class name (the name hash is the class key); the handler finds the factory
// through the lookup the framework installs and places the item at the
// factory's outside-object cell, so pointer slots that name the item hold
// the cell's arena offset. An unknown key leaves the item without data (its
// slots 0) and is logged once per key.
//
// SetLookup and ForgetFactory from the framework's thread at start-up and
// when a factory's registration goes; the handler runs on the loader's
// thread. A forgotten factory's cell reads as null (absent).
#pragma once

#include <cstdint>

#include "src/core/resource/resource_type_info.h"

using ActivityFactoryLookup = void* (*)(uint32_t classKey);

class ActivityFactoryType : public ResourceTypeInfo {
 public:
  ActivityFactoryType() : ResourceTypeInfo("Project", "ActivityFactory", 1, "activity") {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;

  static void SetLookup(ActivityFactoryLookup lookup);
  // The arena offset of the factory's cell, made on first use; 0 when the
  // arena is down or full.
  static uint32_t CellOf(void* factory);
  // Clears the factory's cell.
  static void ForgetFactory(void* factory);
};
