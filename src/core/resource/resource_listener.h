// ResourceListener: told each time the ResourceRef it is attached to is bound
// again (OnResourceChanged, under the resource lock: it must not wait for
// threads that take that lock). A listener belongs to at most one ref at a
// time; destroying it detaches it.
#pragma once

#include "src/core/resource/resource_link.h"

class ResourceRef;

class ResourceListener {
 public:
  ResourceListener() { link_.owner = this; }
  ResourceListener(const ResourceListener&) = delete;
  ResourceListener& operator=(const ResourceListener&) = delete;
  virtual ~ResourceListener();

  virtual void OnResourceChanged() = 0;

  ResourceRef* Owner() const { return owner_; }

 private:
  friend class ResourceRef;
  ResourceLink link_;
  ResourceRef* owner_ = nullptr;
};
