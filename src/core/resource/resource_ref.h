// ResourceRef: a named reference, bound to the entry its name resolves to in
// its scope, re-bound when overlays come and go, telling its listeners each
// time. Embedded by value in the objects that use resources.
//
// Names are an item name, a colon and a tag; the tag is what follows the
// last colon. A name without a colon hashes to 0 and stays bound to
// NullResourceEntry, as does a ref without scope. The scope is not counted:
// a scope that dies leaves its refs unscoped.
//
// Any thread may construct, assign, destroy and resolve refs while the
// resource system is up (each takes the resource lock); an empty ref may be
// made and destroyed at any time. Listeners run with the lock held.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_link.h"
#include "src/core/text/string.h"

struct ResourceEntry;
class ResourceListener;
class ResourceObject;

class ResourceRef {
 public:
  // Characters of the name part that enter the hash.
  static constexpr uint32_t kHashedNameChars = 256;

  ResourceRef();
  ResourceRef(const oStringA& name, ResourceObject* scope);
  ResourceRef(const oStringA& name, uint32_t nameHash, ResourceObject* scope);
  ResourceRef(const char* name, uint32_t nameHash, ResourceObject* scope);
  ResourceRef(const ResourceRef& other);
  ResourceRef& operator=(const ResourceRef& other);
  virtual ~ResourceRef();

  // DJB2 (start 5381, bytes as signed, 'A'..'Z' lowered) over at most the
  // first 256 characters of the part before the last colon; 0 without colon.
  static uint32_t HashName(const char* name);
  // The same hash over a whole item name (no tag).
  static uint32_t HashItemName(const char* name, uint32_t length);

  virtual void NotifyListeners();
  virtual void AddListener(ResourceListener* listener);
  virtual void RemoveListener(ResourceListener* listener);

  // Looks the name up again in the scope and binds the answer (null:
  // NullResourceEntry); without scope binds NullResourceEntry. Listeners
  // are told in every case.
  void Resolve();

  // True when the bound entry names data.
  bool HasData() const;
  // The bound entry's data address (0 when it has none).
  uintptr_t DataAddress() const;

  const oStringA& Name() const { return name_; }
  uint32_t NameHash() const { return nameHash_; }
  ResourceObject* Scope() const { return scope_; }
  ResourceEntry* Entry() const { return entry_; }
  bool HasListeners() const { return !listeners_.IsEmpty(); }
  ResourceRef* RingNext() const { return ringNext_; }

  // Under the resource lock: moves the ref into scope's list (null: none).
  // Does not resolve.
  void SetScope(ResourceObject* scope);

 private:
  friend class ResourceObject;
  friend void ReleaseResourceEntry(ResourceEntry& entry);
  friend class ResourceSystem;

  void Construct(ResourceObject* scope);
  // The only way the entry changes (ring kept with listeners' refs first).
  void Bind(ResourceEntry* entry);
  void LeaveScope();

  ResourceLinkList listeners_;
  oStringA name_;
  uint32_t nameHash_ = 0;
  ResourceObject* scope_ = nullptr;
  ResourceEntry* entry_;
  ResourceRef* ringNext_ = nullptr;
  ResourceRef* ringPrevious_ = nullptr;
  ResourceLink scopeLink_;
};
