#include "src/core/maths/named_camera.h"

#include <new>

#include "src/core/containers/hash_map.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

namespace {

// Keys are name handles widened to 32 bits, placed by HashUInt32; nodes are
// {next, key, record}.
using CameraMap = oHashMap<uint32_t, NamedCamera*>;

// The registry's state. The lock is built on first use, so records created
// by other static initialisers find it ready, and it outlives them at exit.
oCriticalSection& RegistryLock() {
  static oCriticalSection lock;
  return lock;
}

CameraMap* g_map = nullptr;

// Holds the registry lock for a scope.
class RegistryScope {
 public:
  RegistryScope() { RegistryLock().Lock(); }
  ~RegistryScope() { RegistryLock().Unlock(); }
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;
};

// A new empty map with the first bucket array; null when memory ran out.
CameraMap* CreateMap() {
  void* memory = EngineHeapAlloc(alignof(CameraMap) < 16 ? 16 : alignof(CameraMap), sizeof(CameraMap), 0);
  if (memory == nullptr) return nullptr;
  CameraMap* map = ::new (memory) CameraMap();
  if (!map->InitBuckets()) {
    map->~CameraMap();
    EngineHeapFree(memory);
    return nullptr;
  }
  return map;
}

void DestroyMap(CameraMap* map) {
  map->~CameraMap();
  EngineHeapFree(map);
}

}  // namespace

// --- NamedCamera ------------------------------------------------------------

NamedCamera::NamedCamera(const oStringA& name, const oMatrix44& transform, float distance)
    : self_(this), name_(name, false), initialDistance_(distance), distance_(distance) {
  transform_.Assign(transform);
  // Registered only once every field is set, so that a record found in the
  // registry is always complete.
  NamedCameraRegistry::Register(self_, name_.Handle());
}

NamedCamera::~NamedCamera() {
  NamedCameraRegistry::Unregister(self_);
  // name_ releases its reference after this body.
}

void NamedCamera::SetDistance(float distance, bool keepFocus) {
  if (keepFocus) {
    const oVector4 axis = ClearW(transform_.rows[2]);
    const oVector4 focus = transform_.translation + axis * distance_;
    transform_.translation = focus - axis * distance;
  }
  distance_ = distance;
}

// --- NamedCameraRegistry ----------------------------------------------------

bool NamedCameraRegistry::Register(NamedCamera* record, uint16_t name) {
  RegistryScope scope;
  bool created = false;
  if (g_map == nullptr) {
    g_map = CreateMap();
    if (g_map == nullptr) return false;
    created = true;
  }
  // Insert leaves an existing entry as it is and rebuilds the map with more
  // buckets when the count reaches the bucket count.
  const CameraMap::InsertResult result = g_map->Insert(name, record);
  if (result.node == nullptr && created) {
    // Memory ran out for the first node: no record, no map.
    DestroyMap(g_map);
    g_map = nullptr;
  }
  return result.inserted;
}

bool NamedCameraRegistry::Unregister(NamedCamera* record) {
  RegistryScope scope;
  if (g_map == nullptr) return false;
  for (const CameraMap::Node* node = g_map->First(); node != nullptr; node = g_map->Next(node)) {
    if (node->value != record) continue;
    // Keys are unique in the map, so erasing by the key unlinks this node.
    g_map->Erase(node->key);
    if (g_map->IsEmpty()) {
      DestroyMap(g_map);
      g_map = nullptr;
    }
    return true;
  }
  return false;
}

NamedCamera* NamedCameraRegistry::Find(const oStringA& name) {
  const char* text = name.Text();
  uint16_t handle = 0;
  if (text[0] != '\0') {
    oSymbolTable* table = oSymbolTable::Global();
    if (table == nullptr) return nullptr;
    handle = table->Find(text, table->Hash(text));
    // 0 means "not interned" here, not the empty name.
    if (handle == 0) return nullptr;
  }
  return FindByHandle(handle);
}

NamedCamera* NamedCameraRegistry::FindByHandle(uint16_t name) {
  RegistryScope scope;
  if (g_map == nullptr) return nullptr;
  const CameraMap::Node* node = g_map->Find(name);
  return node != nullptr ? node->value : nullptr;
}

bool NamedCameraRegistry::HasMap() {
  RegistryScope scope;
  return g_map != nullptr;
}

uint32_t NamedCameraRegistry::Count() {
  RegistryScope scope;
  return g_map != nullptr ? g_map->Count() : 0;
}

uint32_t NamedCameraRegistry::BucketCount() {
  RegistryScope scope;
  return g_map != nullptr ? g_map->BucketCount() : 0;
}
