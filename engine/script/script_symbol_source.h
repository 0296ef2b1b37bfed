// ScriptSymbolSource: where the script host finds module resources (type
// "LuaModule", group OMNIX, extension "lua") by module name: the resource
// scope the host serves. A module resource exposes its bytes (source text or
// a precompiled chunk) and may stand for an already made script value.
// Called on the thread that runs the host's state; a bound resource stays
// valid until it is released, which happens exactly once per bind.
#pragma once

#include <cstddef>

struct ScriptState;

class ScriptModuleResource {
 public:
  ScriptModuleResource(const void* bytes, size_t size) : bytes_(bytes), size_(size) {}
  virtual ~ScriptModuleResource() = default;

  const void* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }
  // Pushes the cached script value and returns true, or returns false (and
  // pushes nothing) when the resource holds none.
  virtual bool PushCachedValue(ScriptState* L) {
    (void)L;
    return false;
  }

 private:
  const void* bytes_;
  size_t size_;
};

class ScriptSymbolSource {
 public:
  virtual ~ScriptSymbolSource() = default;
  // The module resource of that name (already lower case), or null when the
  // scope holds none.
  virtual ScriptModuleResource* BindModule(const char* name) = 0;
  virtual void ReleaseModule(ScriptModuleResource* resource) = 0;
};
