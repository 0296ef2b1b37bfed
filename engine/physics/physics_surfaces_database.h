// PhysicsSurfacesDatabase: the project's table of physical surfaces. Every
// collision shape carries a 32-bit material word (surface class in bits 0-15,
// sub-class in bits 16-28; bits 29-31 are not part of the identity); the
// table maps a word to its surface record: a name and the chance of an impact
// effect, with one further effect parameter.
//
// Stored form (resource "PhysicsSurfacesDatabase", group "Project", tag
// "psurfdata"): a header {u32 record count, Ptr32 records} and count 16-byte
// records {u32 material word, Ptr32 name, float chance, u32 parameter}.
//
// Threads: build the table on one thread (start-up); once built, Find may be
// called from any thread. Bad input: BuildFromResource checks the header,
// the record array and every name (4095 bytes at most) against the resource
// arena's span and fails with an error text, leaving the table empty. The
// count itself is trusted within that span: the start-up reader that binds
// the item checks it against the item's size first; a chance that is not finite is
// stored as 0 (no effect). Find on an empty or missing table answers null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/text/string.h"

class GenericResourceType;

namespace oPhysics {

struct PhysicsSurface {
  uint32_t materialWord;  // the record's first word
  const char* name;       // never null; "" for a nameless surface
  float chance;           // effect chance in [0, 1]
  uint32_t parameter;     // further effect parameter of the weapons' impacts
};

class PhysicsSurfacesDatabase {
 public:
  static constexpr const char* kGroup = "Project";
  static constexpr const char* kTypeName = "PhysicsSurfacesDatabase";
  static constexpr const char* kTag = "psurfdata";
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kStoredRecordBytes = 16;
  // Bits of a word that take part in the identity.
  static constexpr uint32_t kIdentityMask = 0x1FFFFFFFu;

  // bucketCount 0 is taken as 1.
  explicit PhysicsSurfacesDatabase(uint32_t bucketCount = 64);
  ~PhysicsSurfacesDatabase();
  PhysicsSurfacesDatabase(const PhysicsSurfacesDatabase&) = delete;
  PhysicsSurfacesDatabase& operator=(const PhysicsSurfacesDatabase&) = delete;

  // The bucket hash of a material word (bits 13-15 left out).
  static uint32_t Hash(uint32_t materialWord);

  // Adds an entry (the name is copied). A later entry for the same identity
  // stays behind the earlier one, which Find answers. False when memory runs
  // out.
  bool Add(uint32_t materialWord, const char* name, float chance, uint32_t parameter);
  // Empties the table, then reads the stored form at `header` (an address in
  // the resource arena). False with an error text on a bad resource.
  bool BuildFromResource(const void* header, oStringA* error);
  // Frees every entry.
  void Clear();

  // The record whose word matches in bits 0-15 and 16-28, or null.
  const PhysicsSurface* Find(uint32_t materialWord) const;
  // Null for a missing table.
  static const PhysicsSurface* Find(const PhysicsSurfacesDatabase* table, uint32_t materialWord) {
    return table != nullptr ? table->Find(materialWord) : nullptr;
  }

  uint32_t BucketCount() const { return bucketCount_; }
  uint32_t EntryCount() const { return entryCount_; }

  // The resource type registration (owned by the caller; the module's
  // start-up makes it and its shutdown deletes it).
  static GenericResourceType* RegisterType();

 private:
  struct Entry {
    Entry* next;
    PhysicsSurface record;
    char* nameCopy;
  };

  Entry** buckets_;
  uint32_t bucketCount_;
  uint32_t entryCount_ = 0;
};

}  // namespace oPhysics
