#include "engine/physics/physics_surfaces_database.h"

#include <cmath>
#include <cstring>
#include <new>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"

namespace oPhysics {

namespace {

struct StoredRecord {
  uint32_t materialWord;
  Ptr32<const char> name;
  float chance;
  uint32_t parameter;
};
static_assert(sizeof(StoredRecord) == PhysicsSurfacesDatabase::kStoredRecordBytes);

struct StoredHeader {
  uint32_t count;
  Ptr32<const StoredRecord> records;
};
static_assert(sizeof(StoredHeader) == 8);

// Names longer than this are refused (they would be a broken slot).
constexpr size_t kMaxNameBytes = 4096;

}  // namespace

PhysicsSurfacesDatabase::PhysicsSurfacesDatabase(uint32_t bucketCount)
    : buckets_(nullptr), bucketCount_(bucketCount == 0 ? 1 : bucketCount) {
  buckets_ = new Entry*[bucketCount_]();
}

PhysicsSurfacesDatabase::~PhysicsSurfacesDatabase() {
  Clear();
  delete[] buckets_;
}

uint32_t PhysicsSurfacesDatabase::Hash(uint32_t materialWord) {
  uint32_t x = materialWord & ~0xE000u;
  x *= 4097u;
  x ^= x >> 22;
  x *= 17u;
  x ^= x >> 9;
  x *= 1025u;
  x ^= x >> 2;
  x *= 129u;
  x ^= x >> 12;
  return x;
}

bool PhysicsSurfacesDatabase::Add(uint32_t materialWord, const char* name, float chance, uint32_t parameter) {
  const char* text = name != nullptr ? name : "";
  const size_t length = std::strlen(text);
  auto* entry = new (std::nothrow) Entry;
  char* copy = new (std::nothrow) char[length + 1];
  if (entry == nullptr || copy == nullptr) {
    delete entry;
    delete[] copy;
    return false;
  }
  std::memcpy(copy, text, length + 1);
  // The identity bits only: words read by the physics carry flags in 29-31.
  const uint32_t word = materialWord & kIdentityMask;
  entry->next = nullptr;
  entry->nameCopy = copy;
  entry->record = PhysicsSurface{word, copy, std::isfinite(chance) ? chance : 0.0f, parameter};
  Entry** slot = &buckets_[Hash(word) % bucketCount_];
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = entry;
  ++entryCount_;
  return true;
}

void PhysicsSurfacesDatabase::Clear() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    Entry* e = buckets_[b];
    while (e != nullptr) {
      Entry* next = e->next;
      delete[] e->nameCopy;
      delete e;
      e = next;
    }
    buckets_[b] = nullptr;
  }
  entryCount_ = 0;
}

const PhysicsSurface* PhysicsSurfacesDatabase::Find(uint32_t materialWord) const {
  if (entryCount_ == 0) return nullptr;
  // Bits 29-31 are no part of the identity: they must not pick the bucket.
  const uint32_t word = materialWord & kIdentityMask;
  for (const Entry* e = buckets_[Hash(word) % bucketCount_]; e != nullptr; e = e->next) {
    if (((e->record.materialWord ^ word) & kIdentityMask) == 0) return &e->record;
  }
  return nullptr;
}

bool PhysicsSurfacesDatabase::BuildFromResource(const void* header, oStringA* error) {
  Clear();
  auto fail = [error](const char* text) {
    if (error != nullptr) *error = oStringA(text);
    return false;
  };
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return fail("PhysicsSurfacesDatabase: no resource arena is up");
  if (header == nullptr || !arena->Contains(header, sizeof(StoredHeader))) {
    return fail("PhysicsSurfacesDatabase: the header lies outside the resource arena");
  }
  const auto* h = static_cast<const StoredHeader*>(header);
  const uint32_t count = h->count;
  if (count == 0) return true;
  const StoredRecord* records = h->records.Get();
  if (records == nullptr || !arena->Contains(records, size_t{count} * sizeof(StoredRecord))) {
    return fail("PhysicsSurfacesDatabase: the records lie outside the resource arena");
  }
  for (uint32_t i = 0; i < count; ++i) {
    const StoredRecord& r = records[i];
    const char* name = "";
    if (!r.name.IsNull()) {
      name = r.name.Get();
      bool terminated = false;
      for (size_t n = 0; n < kMaxNameBytes && name != nullptr && arena->Contains(name + n); ++n) {
        if (name[n] == '\0') {
          terminated = true;
          break;
        }
      }
      if (!terminated) {
        Clear();
        return fail("PhysicsSurfacesDatabase: a surface name is not a terminated text in the resource arena");
      }
    }
    if (!Add(r.materialWord, name, r.chance, r.parameter)) {
      Clear();
      return fail("PhysicsSurfacesDatabase: out of memory");
    }
  }
  return true;
}

GenericResourceType* PhysicsSurfacesDatabase::RegisterType() {
  return RegisterResourceType(kGroup, kTypeName, kVersion, kTag);
}

}  // namespace oPhysics
