#include "engine/animation/anim_resource_parts.h"

#include <mutex>
#include <unordered_map>

#include "src/core/memory/heap.h"
#include "src/core/memory/resource_arena.h"

namespace {

std::mutex gStringsLock;
std::unordered_map<const void*, const uint8_t*> gStrings;
std::unordered_map<const void*, const void*> gFixedUp;

}  // namespace

namespace anim_parts {

void HoldStrings(const void* data, const uint8_t* strings) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  gStrings[data] = strings;
}

void DropStrings(const void* data, const uint8_t* strings) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  const auto found = gStrings.find(data);
  if (found != gStrings.end() && found->second == strings) gStrings.erase(found);
}

uint64_t HeldStringsBytes(const void* data) {
  const uint8_t* strings = nullptr;
  {
    std::lock_guard<std::mutex> hold(gStringsLock);
    const auto found = gStrings.find(data);
    if (found != gStrings.end()) strings = found->second;
  }
  ResourceArena* arena = ResourceArena::Get();
  if (strings == nullptr || arena == nullptr || arena->Heap() == nullptr) return 0;
  return arena->Heap()->BlockSize(strings);
}

void MarkFixedUp(const void* data, const void* structure) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  if (structure != nullptr) {
    gFixedUp[data] = structure;
  } else {
    gFixedUp.erase(data);
  }
}

bool IsFixedUp(const void* data, const void* structure) {
  if (structure == nullptr) return false;
  std::lock_guard<std::mutex> hold(gStringsLock);
  const auto found = gFixedUp.find(data);
  return found != gFixedUp.end() && found->second == structure;
}

void ReleaseRegistries() {
  std::lock_guard<std::mutex> hold(gStringsLock);
  std::unordered_map<const void*, const uint8_t*>().swap(gStrings);
  std::unordered_map<const void*, const void*>().swap(gFixedUp);
}

}  // namespace anim_parts
