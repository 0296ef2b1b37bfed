/*
 * Hands out counted references to animations by name, one per name whatever its letter case.
 * Acquire and UseCount turn the name into the qualified form that Bound searches for, and Release
 * finds a reference again by its own name. The scheme rests on the sorted order of the array, so a
 * new entry goes in only at the place Bound gives.
 */
#include "engine/animation/anim_ref_set.h"

#include <new>

#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

namespace {

oStringA QualifiedName(const char* name) { return oStringA::FromFormat("%s:mani", name != nullptr ? name : ""); }

}  // namespace

omAnimationResourceType::omAnimationResourceType() : ResourceTypeInfo("OMNIX", "Animation", 268, "mani") {}

omAnimRefSet::omAnimRefSet(ResourceObject* context) : context_(context) {}

omAnimRefSet::~omAnimRefSet() {
  for (Entry& entry : entries_) delete entry.reference;
}

uint32_t omAnimRefSet::Bound(const oStringA& name, bool orEqual) const {
  uint32_t low = 0;
  uint32_t high = entries_.Count();
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = oStringA::CompareNoCase(entries_[middle].reference->Name(), name);
    if (order < 0 || (order == 0 && !orEqual)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

ResourceRef* omAnimRefSet::Acquire(const char* name) {
  const oStringA qualified = QualifiedName(name);
  // With orEqual false the search ends just past an equal name, so a match sits at at - 1;
  // otherwise at is the new entry's place. Holding a:mani and c:mani, C gives 2 and matches entry
  // 1, while b gives 1 and goes in there.
  const uint32_t at = Bound(qualified, false);
  if (at > 0 && oStringA::EqualsNoCase(entries_[at - 1].reference->Name(), qualified)) {
    ++entries_[at - 1].useCount;
    return entries_[at - 1].reference;
  }
  auto* reference = new (std::nothrow) ResourceRef(qualified, context_);
  if (reference == nullptr) return nullptr;
  if (entries_.Insert(at, Entry{reference, 1}) == nullptr) {
    delete reference;
    return nullptr;
  }
  return reference;
}

void omAnimRefSet::Release(ResourceRef* reference) {
  if (reference == nullptr) return;
  const uint32_t at = Bound(reference->Name(), true);
  // Compares pointers, not names, so another set's reference of the same name is left alone.
  if (at >= entries_.Count() || entries_[at].reference != reference) return;
  if (--entries_[at].useCount != 0) return;
  entries_.EraseAt(at);
  delete reference;
}

uint32_t omAnimRefSet::UseCount(const char* name) const {
  const oStringA qualified = QualifiedName(name);
  const uint32_t at = Bound(qualified, true);
  if (at >= entries_.Count() || !oStringA::EqualsNoCase(entries_[at].reference->Name(), qualified)) return 0;
  return entries_[at].useCount;
}
