#include "src/core/resource/resource_overlay_node.h"

#include <new>

#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_name_visitor.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/resource/resource_walk.h"

ResourceOverlayNode::ResourceOverlayNode(uint32_t slotCount) : slotCount_(slotCount) {
  slots_ = new (std::nothrow) SlotRecord[slotCount == 0 ? 1 : slotCount];
  if (slots_ == nullptr) slotCount_ = 0;
  for (uint32_t i = 0; i < slotCount_; ++i) slots_[i].link.owner = this;
}

ResourceOverlayNode::~ResourceOverlayNode() {
  {
    ResourceLock lock;
    for (uint32_t i = 0; i < slotCount_; ++i) EmptySlot(slots_[i]);
  }
  delete[] slots_;
}

// The walks through the slots are one walk: a file behind several members
// is searched, reported and listed once.
ResourceEntry* ResourceOverlayNode::Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) {
  ResourceWalk walk(ResourceWalk::kLookUps);
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].member == nullptr) continue;
    if (ResourceEntry* entry = slots_[i].member->Find(lowerName, tagHash, nameHash)) return entry;
  }
  return nullptr;
}

void ResourceOverlayNode::Visit(ResourceVisitor* visitor) {
  ResourceLock lock;
  ResourceWalk walk(ResourceWalk::kFiles);
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].member != nullptr) slots_[i].member->Visit(visitor);
  }
}

void ResourceOverlayNode::EnumerateItems(const char* partName, ResourceNameVisitor* visitor) {
  ResourceLock lock;
  ResourceWalk walk(ResourceWalk::kItems);
  for (uint32_t i = 0; i < slotCount_ && !visitor->Stopped(); ++i) {
    if (slots_[i].member != nullptr) slots_[i].member->EnumerateItems(partName, visitor);
  }
}

void ResourceOverlayNode::VisitOverlays(ResourceVisitor* visitor) {
  ResourceLock lock;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].member != nullptr) slots_[i].member->VisitOverlays(visitor);
  }
}

void ResourceOverlayNode::EmptySlot(SlotRecord& slot) {
  slot.link.Unlink();
  ResourceObject* old = slot.member;
  slot.member = nullptr;
  if (old != nullptr) old->Release();
}

void ResourceOverlayNode::SetSlot(uint32_t index, ResourceObject* member) {
  if (index >= slotCount_) return;
  ResourceCountedLock lock;
  SlotRecord& slot = slots_[index];
  // Hold the new member first: it may be the one leaving the slot.
  if (member != nullptr) member->AddRef();
  EmptySlot(slot);
  if (member != nullptr) {
    slot.member = member;
    member->AddDependant(&slot.link);
    for (size_t i = 0; i < listeners_.size(); ++i) member->Visit(listeners_[i].get());
  }
  QueueForResolve();
  NotifyDependants();
}

ResourceVisitor* ResourceOverlayNode::AddListener(std::unique_ptr<ResourceVisitor> listener) {
  if (listener == nullptr) return nullptr;
  ResourceLock lock;
  ResourceVisitor* added = listener.get();
  listeners_.push_back(std::move(listener));
  Visit(added);
  return added;
}

bool ResourceOverlayNode::RemoveListener(ResourceVisitor* listener) {
  std::unique_ptr<ResourceVisitor> removed;
  {
    ResourceLock lock;
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->get() != listener) continue;
      removed = std::move(*it);
      listeners_.erase(it);
      break;
    }
  }
  return removed != nullptr;
}

void ResourceOverlayNode::AnnounceLoadedFile(ResourceLoadInfo* file) {
  // By index: a listener may add another.
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->VisitFile(file);
  ResourceObject::AnnounceLoadedFile(file);
}

void ResourceOverlayNode::Clear() {
  ResourceCountedLock lock;
  for (uint32_t i = 0; i < slotCount_; ++i) EmptySlot(slots_[i]);
}

bool ResourceOverlayNode::Append(ResourceObject* member) {
  ResourceLock lock;
  if (slotCount_ == 0 || slots_[slotCount_ - 1].member != nullptr) return false;
  uint32_t index = slotCount_;
  while (index > 0 && slots_[index - 1].member == nullptr) --index;
  SetSlot(index, member);
  return true;
}

bool ResourceOverlayNode::Replace(ResourceObject* old, ResourceObject* replacement) {
  ResourceLock lock;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].member == old) {
      SetSlot(i, replacement);
      return true;
    }
  }
  return false;
}

int32_t ResourceOverlayNode::RequestPart(const char* partName, int32_t priority, float deadlineSeconds) {
  ResourceCountedLock lock;
  bool answered = false;
  bool all = true;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    ResourceObject* member = slots_[i].member;
    if (member == nullptr || !member->HasPart(partName)) continue;
    answered = true;
    all = member->RequestPart(partName, priority, deadlineSeconds) != 0 && all;
  }
  return answered && all ? 1 : 0;
}

bool ResourceOverlayNode::ReleasePart(const char* partName) {
  ResourceCountedLock lock;
  bool answered = false;
  bool all = true;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    ResourceObject* member = slots_[i].member;
    if (member == nullptr || !member->HasPart(partName)) continue;
    answered = true;
    all = member->ReleasePart(partName) && all;
  }
  return answered && all;
}

bool ResourceOverlayNode::IsPartLoaded(const char* partName) const {
  ResourceLock lock;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    ResourceObject* member = slots_[i].member;
    if (member != nullptr && member->HasPart(partName) && !member->IsPartLoaded(partName)) return false;
  }
  return true;
}

bool ResourceOverlayNode::HasPart(const char* partName) const {
  ResourceLock lock;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].member != nullptr && slots_[i].member->HasPart(partName)) return true;
  }
  return false;
}
