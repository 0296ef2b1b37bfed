/*
 * Answers a movie name by finding its resource item, checking that the record and its bytes lie in
 * the arena, and parsing them into the caller's definition. The registered resource type is
 * process-wide behind its own lock, while each source guards its set of reported names with
 * another. Parsing runs under the resource lock and logging follows after its release.
 */
#include "engine/ui/ui_standin_definitions.h"

#include "engine/ui/ui_kit_system.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"

namespace {

std::mutex gDefinitionTypeLock;
GenericResourceType* gDefinitionType = nullptr;

}  // namespace

void UIStandInDefinitionSource::RegisterResourceType() {
  std::lock_guard<std::mutex> guard(gDefinitionTypeLock);
  if (gDefinitionType == nullptr)
    gDefinitionType = new GenericResourceType(kGroup, kTypeName, UIMovieDefinition::kVersion, kTag);
}

void UIStandInDefinitionSource::UnregisterResourceType() {
  std::lock_guard<std::mutex> guard(gDefinitionTypeLock);
  delete gDefinitionType;
  // Clearing the pointer lets a later RegisterResourceType create the type again, and makes a
  // second unregister harmless because deleting null does nothing.
  gDefinitionType = nullptr;
}

bool UIStandInDefinitionSource::FindMovieDefinition(const char* name, UIMovieDefinition* out) {
  ResourceManager* manager = ResourceManager::Get();
  ResourceArena* arena = ResourceArena::Get();
  ResourceObject* scope = scope_;
  if (scope == nullptr) {
    UIKitSystem* kit = UIKitSystem::Get();
    scope = kit != nullptr ? kit->ResourceScope() : nullptr;
  }
  if (manager == nullptr || arena == nullptr || scope == nullptr || name == nullptr || name[0] == 0 || out == nullptr) {
    return false;
  }
  // The two flags tell a missing item, which returns false silently, from one that exists but
  // cannot be read, which is logged.
  bool present = false, read = false;
  std::string error;
  manager->PlainLock();
  {
    // Read under the lock: the overlay cannot unload meanwhile.
    ResourceRef ref(oStringA(name) + oStringA(":") + oStringA(kTag), scope);
    const auto* record = reinterpret_cast<const UIMovieDefinitionRecord*>(ref.DataAddress());
    if (record != nullptr) {
      present = true;
      // The record must pass the range check before its bytes field is read; only then can the
      // range it names be checked.
      const uint8_t* bytes = arena->Contains(record, sizeof(UIMovieDefinitionRecord)) ? record->bytes.Get() : nullptr;
      if (bytes != nullptr && record->byteCount != 0 && arena->Contains(bytes, record->byteCount)) {
        read = UIMovieDefinition::Read(bytes, record->byteCount, out, &error);
      } else {
        error = "its bytes lie outside the loaded data";
      }
    }
  }
  manager->PlainUnlock();
  if (present && !read) {
    bool first;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // insert reports true only for a name not yet in the set, so repeated lookups of a bad item
      // log once.
      first = reported_.insert(name).second;
    }
    LogFile* log = LogFile::Instance();
    if (first && log != nullptr) {
      log->Write(0, oStringA("UI: the definition of movie '") + oStringA(name) + oStringA("' is unusable: ") +
                        oStringA(error.c_str()));
    }
  }
  return read;
}
