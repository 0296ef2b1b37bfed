// ResourceOverlayNode: a fixed row of slots holding resource objects
// (overlays or other nodes), searched in slot order: the first member that
// answers a name wins. A change of a member reaches the node through the
// member's dependants list; SetSlot queues the node for re-resolution.
//
// Listeners (ResourceVisitor) hear every loaded file behind the node when
// they are added, as Visit reports them, then each file that loads behind
// it later and the loaded files of a member set into a slot. The node owns
// its listeners and calls them with the resource lock held; a listener
// must not remove listeners while it is called.
//
// Any thread while the resource system is up; every operation takes the
// resource lock (SetSlot and Clear the counted one). An index not below the
// slot count does nothing; a null listener is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/resource/resource_object.h"

class ResourceOverlayNode : public ResourceObject {
 public:
  explicit ResourceOverlayNode(uint32_t slotCount);

  // Forwarded to every member in slot order. Find, Visit and EnumerateItems
  // are each one walk through the slots: a file behind several members is
  // searched, reported and listed once.
  ResourceEntry* Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) override;
  void Visit(ResourceVisitor* visitor) override;
  void EnumerateItems(const char* partName, ResourceNameVisitor* visitor) override;
  void VisitOverlays(ResourceVisitor* visitor) override;

  // Forwarded to every member that has the part: true only when at least
  // one member answered and every answer was true. IsPartLoaded is true
  // when no member has the part.
  int32_t RequestPart(const char* partName, int32_t priority, float deadlineSeconds) override;
  bool ReleasePart(const char* partName) override;
  bool IsPartLoaded(const char* partName) const override;
  bool HasPart(const char* partName) const override;

  uint32_t SlotCount() const { return slotCount_; }
  ResourceObject* Slot(uint32_t index) const { return index < slotCount_ ? slots_[index].member : nullptr; }

  // Empties slot index, puts member (counted) into it and notifies.
  void SetSlot(uint32_t index, ResourceObject* member);
  // Empties every slot, without notifying.
  void Clear();
  // Sets member into the slot after the last occupied one; false when the
  // last slot is occupied or there are no slots.
  bool Append(ResourceObject* member);
  // Sets replacement into the first slot holding old; false when none does.
  bool Replace(ResourceObject* old, ResourceObject* replacement);

  // Takes the listener, visits the node with it, and keeps it for later
  // loads; returns it (null for a null listener).
  ResourceVisitor* AddListener(std::unique_ptr<ResourceVisitor> listener);
  // Destroys a listener of this node; false when it is not one.
  bool RemoveListener(ResourceVisitor* listener);
  void AnnounceLoadedFile(ResourceLoadInfo* file) override;

 protected:
  ~ResourceOverlayNode() override;

 private:
  struct SlotRecord {
    ResourceObject* member = nullptr;
    ResourceLink link;
  };
  void EmptySlot(SlotRecord& slot);

  uint32_t slotCount_;
  SlotRecord* slots_;
  std::vector<std::unique_ptr<ResourceVisitor>> listeners_;
};
