// omAnimRefSet: the counted references through which mapping documents hold
// the animations they play. One reference per animation name ("<name>:mani",
// made in the set's resource context), shared by every document the owner
// hands the set to and destroyed when its last user releases it. Entries are
// kept sorted by the qualified name without regard to letter case, so names
// that differ only in case share one reference.
//
// Threads: the owner's; the references themselves take the resource lock.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/resource/resource_type_info.h"

class ResourceObject;
class ResourceRef;
class oStringA;

// The Animation resource type ("mani"): an animation's data is its record,
// which the AnimationSet it lives in publishes; the type has no load steps
// of its own.
class omAnimationResourceType final : public ResourceTypeInfo {
 public:
  omAnimationResourceType();
};

class omAnimRefSet {
 public:
  // References are made in context (null: unscoped, never bound).
  explicit omAnimRefSet(ResourceObject* context);
  omAnimRefSet(const omAnimRefSet&) = delete;
  omAnimRefSet& operator=(const omAnimRefSet&) = delete;
  // Destroys every reference still held.
  ~omAnimRefSet();

  // The reference to the animation of that name, counted once more; null
  // only when no room is left for it.
  ResourceRef* Acquire(const char* name);
  // Gives one use of a reference of this set back; at the last the
  // reference goes. Null and references of other sets are ignored.
  void Release(ResourceRef* reference);

  // The uses of the reference held for that name (0: none).
  uint32_t UseCount(const char* name) const;
  uint32_t Count() const { return entries_.Count(); }

 private:
  struct Entry {
    ResourceRef* reference;
    uint32_t useCount;
  };
  // The first entry whose name is greater than (orEqual: not less than) name.
  uint32_t Bound(const oStringA& name, bool orEqual) const;

  ResourceObject* context_;
  oArray<Entry> entries_;
};
