// ResourceScriptSymbolSource: the symbol source of a script host over a
// resource scope (an overlay node or any resource object). A module name is
// looked up as "<name>:lua" (the LuaModule type) through a ResourceRef in
// the scope; a bound module exposes the bytes its LuaModuleRecord points at.
//
// Used on the thread that runs the host's state while the resource system is
// up. A bound module holds the plain resource lock until it is released, so
// its bytes cannot be unloaded while the state reads them; bind and release
// are strictly paired. Bad records (outside the arena, bytes outside the
// arena, a null slot with a size) are not served: the lookup answers null
// and the record is reported once per bind on the script log.
#pragma once

#include "engine/script/script_symbol_source.h"

class ResourceObject;

class ResourceScriptSymbolSource : public ScriptSymbolSource {
 public:
  // scope is not counted: it must outlive the source's use.
  explicit ResourceScriptSymbolSource(ResourceObject* scope);
  ~ResourceScriptSymbolSource() override;
  ResourceScriptSymbolSource(const ResourceScriptSymbolSource&) = delete;
  ResourceScriptSymbolSource& operator=(const ResourceScriptSymbolSource&) = delete;

  ScriptModuleResource* BindModule(const char* name) override;
  void ReleaseModule(ScriptModuleResource* resource) override;

  ResourceObject* Scope() const { return scope_; }

 private:
  ResourceObject* scope_;
};
