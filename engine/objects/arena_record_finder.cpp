#include "engine/objects/arena_record_finder.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// The resource name without its qualifier (":<tag>").
bool SameName(const char* resource, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(resource, name, length) == 0 && (resource[length] == 0 || resource[length] == ':');
}

}  // namespace

void ArenaRecordFinder::VisitFile(ResourceLoadInfo* file) {
  if (found_ != nullptr) return;
  file_ = file;
  ResourceVisitor::VisitFile(file);
}

bool ArenaRecordFinder::VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) {
  if (found_ != nullptr) return false;
  if (type == nullptr || data == nullptr || !(type->TypeName() == oStringA(typeName_))) return true;
  if (name_ != nullptr && (name == nullptr || !SameName(name, name_))) return true;
  const ResourceArena* arena = ResourceArena::Get();
  const auto address = reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask;
  offset_ = arena != nullptr ? arena->OffsetOf(reinterpret_cast<const void*>(address)) : 0;
  foundName_ = oStringA(name != nullptr ? name : "");
  found_ = file_;
  return false;
}
