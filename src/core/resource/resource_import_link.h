// ResourceImportLink: a named pointer from a loaded file's data into an item
// found by name at run time. It embeds the ref that names the item and
// listens to it: each time the ref is bound again it writes the bound
// entry's data (as a resource-arena offset, 0 when it has none) into its
// slot, while the block holding the slot is loaded. A slot that cannot be
// written (its stream not loaded) is left alone; an address outside the
// arena writes 0 and is logged once. Under the resource lock only.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_listener.h"
#include "src/core/resource/resource_ref.h"

class ResourceLoadInfo;

class ResourceImportLink : public ResourceListener {
 public:
  ResourceImportLink(ResourceLoadInfo* owner, uint32_t record, const oStringA& name, uint32_t nameHash);
  ~ResourceImportLink() override;

  void OnResourceChanged() override;
  // Writes the current value into the slot (when the slot's block is loaded).
  void Write();

  ResourceRef& Ref() { return ref_; }
  uint32_t Record() const { return record_; }

 private:
  ResourceLoadInfo* owner_;
  uint32_t record_;
  bool logged_ = false;
  ResourceRef ref_;
};
