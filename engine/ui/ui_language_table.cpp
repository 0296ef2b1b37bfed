/*
 * Encodes, decodes and finds localised text entries, and owns the type object that
 * RegisterResourceType creates. AppendEntry writes the byte layout that ReadEntry takes apart, so
 * the two must change together. Lookup joins key and tag into a resource name, checks that the
 * record and its bytes lie in the arena, and hands the bytes to ReadEntry. gType is shared state
 * and is touched only under gTypeLock.
 */
#include "engine/ui/ui_language_table.h"

#include <cstring>
#include <mutex>

#include "engine/ui/ui_kit_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

namespace {

std::mutex gTypeLock;
GenericResourceType* gType = nullptr;

}  // namespace

void LanguageTable::RegisterResourceType() {
  std::lock_guard<std::mutex> guard(gTypeLock);
  if (gType == nullptr) gType = new GenericResourceType(kGroup, kTypeName, kVersion, kTag);
}

void LanguageTable::UnregisterResourceType() {
  std::lock_guard<std::mutex> guard(gTypeLock);
  // Deleting null does nothing, so a repeated call has no effect; clearing the pointer lets the
  // type be registered again.
  delete gType;
  gType = nullptr;
}

bool LanguageTable::IsTypeRegistered() {
  std::lock_guard<std::mutex> guard(gTypeLock);
  return gType != nullptr;
}

bool LanguageTable::ReadEntry(const uint8_t* bytes, size_t size, oStringW* out) {
  if (bytes == nullptr || out == nullptr || size < 2) return false;
  const uint16_t header = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  const size_t count = header & kCountMask;
  const bool narrow = (header & kNarrowFlag) != 0;
  const size_t width = narrow ? 1 : 2;
  // Dividing the space left, rather than multiplying count, cannot overflow and drops an odd byte:
  // a size of 7 leaves 5, room for 2 wide characters or 5 narrow ones.
  if (count > (size - 2) / width) return false;
  oStringW text;
  if (count != 0 && !text.SetLength(static_cast<uint32_t>(count))) return false;
  char16_t* chars = text.Data();
  const uint8_t* p = bytes + 2;
  for (size_t i = 0; i < count; ++i) {
    chars[i] = narrow ? static_cast<char16_t>(p[i]) : static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
  *out = text;
  return true;
}

bool LanguageTable::AppendEntry(const char16_t* text, size_t length, std::vector<uint8_t>* out) {
  if (out == nullptr || length > kCountMask || (text == nullptr && length != 0)) return false;
  // 'A' and U+00E9 give the bytes 02 80 41 E9; one character from 0x100 up switches the whole text
  // to two bytes each. An empty text stays narrow and becomes 00 80.
  bool narrow = true;
  for (size_t i = 0; i < length; ++i) narrow = narrow && text[i] < 0x100;
  const uint16_t header = static_cast<uint16_t>(length | (narrow ? kNarrowFlag : 0));
  out->push_back(static_cast<uint8_t>(header & 0xFF));
  out->push_back(static_cast<uint8_t>(header >> 8));
  for (size_t i = 0; i < length; ++i) {
    out->push_back(static_cast<uint8_t>(text[i] & 0xFF));
    if (!narrow) out->push_back(static_cast<uint8_t>(text[i] >> 8));
  }
  return true;
}

bool LanguageTable::Lookup(const char* key, oStringW* out) {
  UIKitSystem* system = UIKitSystem::Get();
  return system != nullptr && Lookup(system->ResourceScope(), key, out);
}

bool LanguageTable::Lookup(ResourceObject* scope, const char* key, oStringW* out) {
  ResourceManager* manager = ResourceManager::Get();
  ResourceArena* arena = ResourceArena::Get();
  if (manager == nullptr || arena == nullptr || scope == nullptr || key == nullptr || key[0] == 0 || out == nullptr) {
    return false;
  }
  bool found = false;
  manager->PlainLock();
  {
    // Held under the lock: the overlay cannot unload while the entry is read.
    ResourceRef ref(oStringA(key) + oStringA(":") + oStringA(kTag), scope);
    const auto* record = reinterpret_cast<const UILocalisedStringRecord*>(ref.DataAddress());
    if (record != nullptr && arena->Contains(record, sizeof(UILocalisedStringRecord))) {
      const uint8_t* bytes = record->bytes.Get();
      if (bytes != nullptr && record->byteCount != 0 && arena->Contains(bytes, record->byteCount)) {
        found = ReadEntry(bytes, record->byteCount, out);
      }
    }
  }
  // The block above has ended, so ref is destroyed while the lock is still held.
  manager->PlainUnlock();
  return found;
}
