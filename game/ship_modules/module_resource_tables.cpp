/*
 * Lookups by name pass a lowered copy to the directory, those by category mask the mask unchanged.
 * Without a directory they find nothing, which FindDefaultPrototype turns into its fallback name.
 */
#include "game/ship_modules/module_resource_tables.h"

#include <string>

namespace {

// 'A' to 'Z' lowered, every other byte kept.
std::string Lowered(const char* name) {
  std::string lowered(name);
  for (char& c : lowered) {
    // Byte ranges, unlike tolower, do not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

const char* ModuleResourceTables::FindDefaultPrototype(uint64_t categoryMask) const {
  const char* name = DefaultPrototype(categoryMask);
  return name != nullptr ? name : kNoDefaultPrototype;
}

const char* ModuleResourceTables::DefaultPrototype(uint64_t categoryMask) const {
  return directory_ != nullptr ? directory_->FindModuleDefaultPrototype(categoryMask) : nullptr;
}

const ModuleLoadoutRecord* ModuleResourceTables::FindLoadout(const char* name) const {
  // The null test must precede Lowered, since a std::string cannot be built from a null pointer.
  if (directory_ == nullptr || name == nullptr) return nullptr;
  return static_cast<const ModuleLoadoutRecord*>(directory_->FindModuleLoadout(Lowered(name).c_str()));
}

const void* ModuleResourceTables::FindHitLayout(const char* name) const {
  if (directory_ == nullptr || name == nullptr) return nullptr;
  return directory_->FindModuleHitLayout(Lowered(name).c_str());
}
