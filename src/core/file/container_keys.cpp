#include "src/core/file/container_keys.h"

#include <cstring>

#include "src/core/file/buffered_file.h"
#include "src/core/file/enciphered_device.h"
#include "src/core/file/file_notes.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/allocator.h"

namespace {
ContainerKeyTable gContainerKeys;
constexpr uint32_t kMaxKeyFileBytes = 65536;
}  // namespace

ContainerKeyTable& GetContainerKeyTable() { return gContainerKeys; }

bool AddContainerKey(const uint8_t* der, uint32_t length) {
  ContainerKeyTable& t = gContainerKeys;
  if (t.count == 0xFFFF || der == nullptr || length == 0) return false;
  uint8_t* copy = static_cast<uint8_t*>(EngineHeapAlloc(16, length, 0));
  ContainerKeyEntry* entries =
      static_cast<ContainerKeyEntry*>(EngineHeapAlloc(16, sizeof(ContainerKeyEntry) * (t.count + 1u), 0));
  if (copy == nullptr || entries == nullptr) {
    if (copy != nullptr) EngineHeapFree(copy);
    if (entries != nullptr) EngineHeapFree(entries);
    return false;
  }
  std::memcpy(copy, der, length);
  if (t.count != 0) std::memcpy(entries, t.entries, sizeof(ContainerKeyEntry) * t.count);
  entries[t.count] = {length, copy};
  if (t.entries != nullptr) EngineHeapFree(t.entries);
  t.entries = entries;
  ++t.count;
  return true;
}

void ClearContainerKeys() {
  ContainerKeyTable& t = gContainerKeys;
  for (uint32_t i = 0; i < t.count; ++i) EngineHeapFree(const_cast<uint8_t*>(t.entries[i].der));
  if (t.entries != nullptr) EngineHeapFree(t.entries);
  t.entries = nullptr;
  t.count = 0;
}

uint32_t LoadContainerKeys(const oStringA* paths, uint32_t count, const oStringA& folder) {
  uint32_t added = 0;
  for (uint32_t i = 0; i < count; ++i) {
    oStringA name;
    CombinePath(name, folder, paths[i], kPathNormalise);
    oFile file(name, kFileRead, nullptr, 0);
    const uint64_t size = file.IsGood() ? file.GetSize() : 0;
    bool ok = size > 0 && size <= kMaxKeyFileBytes;
    uint8_t* bytes = ok ? static_cast<uint8_t*>(EngineHeapAlloc(16, size, 0)) : nullptr;
    ok = ok && bytes != nullptr && file.Read(bytes, size) == static_cast<int64_t>(size) &&
         AddContainerKey(bytes, static_cast<uint32_t>(size));
    if (bytes != nullptr) EngineHeapFree(bytes);
    if (!ok) {
      const oStringA note =
          oStringA::FromFormat("Containers: cannot read key file %s; later keys are not loaded", name.Text());
      FileNote(note.Text());
      break;
    }
    ++added;
  }
  return added;
}

bool MountEncipheredContainers() {
  if (gContainerKeys.count == 0) return false;
  oEncipheredFileDevice* device = new oEncipheredFileDevice;
  if (oFileSystem::AddMount(device)) return true;
  delete device;
  return false;
}
