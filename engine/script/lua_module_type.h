// LuaModuleType: the resource type of script modules (group "OMNIX", type
// "LuaModule", version 1, tag "lua"). A module resource is named by its
// lower-case module name ("motion.driver:lua"); its item data is a
// LuaModuleRecord whose slot points at the module's bytes (source text or a
// precompiled chunk) in the resource arena. Items need no work of their own
// (the generic block handler).
//
// The registration is shared and counted: every script host holds it from
// Create to Destroy, and so does every resource symbol source. Acquire and
// Release from any thread (a lock guards the count); registering while a
// load runs follows the type map's own rule (the resource lock).
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

// The item data of a module resource, as it lies in the packed file (8
// bytes, slot relocated to an arena offset by the loader).
struct LuaModuleRecord {
  Ptr32<const uint8_t> bytes;
  uint32_t byteCount;
};
static_assert(sizeof(LuaModuleRecord) == 8, "module records are two 32-bit words");

class LuaModuleType : public GenericResourceType {
 public:
  static constexpr const char* kGroup = "OMNIX";
  static constexpr const char* kTypeName = "LuaModule";
  static constexpr const char* kTag = "lua";
  static constexpr uint32_t kVersion = 1;

  // The shared registration (made by the first Acquire); never null.
  static LuaModuleType* Acquire();
  // Drops one count; the last one removes the registration.
  static void Release();

 private:
  LuaModuleType() : GenericResourceType(kGroup, kTypeName, kVersion, kTag) {}
};
