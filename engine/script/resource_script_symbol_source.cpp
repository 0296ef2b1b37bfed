#include "engine/script/resource_script_symbol_source.h"

#include <new>
#include <string>

#include "engine/script/lua_module_type.h"
#include "engine/script/script_binding.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

namespace {

// A bound module: its reference keeps the name bound; the plain resource
// lock, held from bind to release, keeps the bytes loaded.
class BoundModuleResource : public ScriptModuleResource {
 public:
  BoundModuleResource(const void* bytes, size_t size, ResourceRef* ref, ResourceManager* manager)
      : ScriptModuleResource(bytes, size), ref_(ref), manager_(manager) {}
  ~BoundModuleResource() override {
    delete ref_;
    manager_->PlainUnlock();
  }

 private:
  ResourceRef* ref_;
  ResourceManager* manager_;
};

void ReportBadRecord(const char* name, const char* what) {
  std::string line = std::string("Script module \"") + name + "\": " + what;
  ScriptLogLine(line.c_str());
}

}  // namespace

ResourceScriptSymbolSource::ResourceScriptSymbolSource(ResourceObject* scope) : scope_(scope) {
  LuaModuleType::Acquire();
}

ResourceScriptSymbolSource::~ResourceScriptSymbolSource() { LuaModuleType::Release(); }

ScriptModuleResource* ResourceScriptSymbolSource::BindModule(const char* name) {
  ResourceManager* manager = ResourceManager::Get();
  ResourceArena* arena = ResourceArena::Get();
  if (manager == nullptr || arena == nullptr || scope_ == nullptr || name == nullptr) {
    return nullptr;
  }
  oStringA qualified(name);
  qualified.AppendChar(':');
  qualified.AppendCString(LuaModuleType::kTag);
  manager->PlainLock();
  auto* ref = new (std::nothrow) ResourceRef(qualified, scope_);
  const auto* record = ref != nullptr ? reinterpret_cast<const LuaModuleRecord*>(ref->DataAddress()) : nullptr;
  const char* bad = nullptr;
  const uint8_t* bytes = nullptr;
  if (record != nullptr) {
    if (!arena->Contains(record, sizeof(LuaModuleRecord))) {
      bad = "the module record lies outside the resource arena";
    } else {
      bytes = record->bytes.Get();
      if (record->byteCount != 0 && (bytes == nullptr || !arena->Contains(bytes, record->byteCount))) {
        bad = "the module bytes lie outside the resource arena";
      }
    }
  }
  if (record == nullptr || bad != nullptr) {
    if (bad != nullptr) {
      ReportBadRecord(name, bad);
    }
    delete ref;
    manager->PlainUnlock();
    return nullptr;
  }
  // An empty module is valid text: point at a byte that exists.
  static const uint8_t kNoBytes = 0;
  auto* bound =
      new (std::nothrow) BoundModuleResource(bytes != nullptr ? bytes : &kNoBytes, record->byteCount, ref, manager);
  if (bound == nullptr) {
    delete ref;
    manager->PlainUnlock();
  }
  return bound;
}

void ResourceScriptSymbolSource::ReleaseModule(ScriptModuleResource* resource) { delete resource; }
