// ResourceOverlay: one packed resource file opened under a scope, with its
// load requests, parts and load state. Made by ResourceSystem::OpenOverlay
// (count 1 for the caller); searched for names once loaded.
//
// Any thread while the resource system is up; the request operations take
// the counted resource lock (requests made inside an outer counted section
// reach the loader at the outermost unlock). A failed overlay refuses every
// request and is never handed out again.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_object.h"
#include "src/core/text/string.h"

class ResourceLoadInfo;

class ResourceOverlay : public ResourceObject {
 public:
  ResourceOverlay(const oStringA& path, ResourceObject* scope);

  // Own entry, then each dependency's in order, depth first, each file once
  // per look-up: the first with data wins, else the first flagged one.
  ResourceEntry* Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) override;
  // The load info when loaded, then each dependency overlay.
  void Visit(ResourceVisitor* visitor) override;
  void EnumerateItems(const char* partName, ResourceNameVisitor* visitor) override;
  void VisitOverlays(ResourceVisitor* visitor) override;
  // Own part names, then (when the visitor wants them) each dependency's.
  void EnumeratePartNames(ResourceVisitor* visitor);
  void EnumerateDependencies(ResourceVisitor* visitor);

  // Deadline in seconds from now; any negative value means none.
  bool RequestLoad(float deadlineSeconds);
  bool CancelLoad();
  // 0 not requested, 1 loading, 2 loaded, 3 unloading, -1 failed.
  int32_t GetLoadState() const;
  // Queues the named stream ("_STATIC": the main stream); 0 when nothing
  // was queued.
  int32_t RequestPart(const char* partName, int32_t priority, float deadlineSeconds) override;
  bool ReleasePart(const char* partName) override;
  bool IsPartLoaded(const char* partName) const override;
  // The debug data part: requested and released under the counted lock.
  bool RequestDebugData();
  bool ReleaseDebugData();
  bool HasPart(const char* partName) const override;
  ResourceEntry* GetItem(uint32_t index);

  // A load that depends on this file asks for it / lets it go. True when
  // the request started this file's load and its main file is still to be
  // read (requester becomes its parent, told when the main file closes).
  bool AddDependencyRequest(ResourceOverlay* requester);
  void DropDependencyRequest();

  ResourceLoadInfo* LoadInfo() const { return loadInfo_; }
  const oStringA& Path() const;
  // Taken out of the overlay map at shutdown while still held elsewhere.
  bool IsOrphan() const { return orphan_; }

  // Milliseconds for a deadline in seconds from now: negative values give no
  // deadline; values past the 64-bit range clamp below it.
  static uint64_t DeadlineFromSeconds(float seconds);

 protected:
  ~ResourceOverlay() override;

 private:
  friend class ResourceSystem;
  friend class ResourceLoader;
  ResourceLoadInfo* loadInfo_;
  ResourceLink ownLink_;
  bool orphan_ = false;
  bool loaderHeld_ = false;
  // The last walk of each kind that reached this overlay.
  uint64_t lookUpWalk_ = 0;
  uint64_t filesWalk_ = 0;
  uint64_t itemsWalk_ = 0;
  uint64_t partNamesWalk_ = 0;
  ResourceEntry* FindOwnOrDependency(const char* lowerName, uint32_t tagHash, uint32_t nameHash);
};

// Opens path under node, puts the overlay into slot and requests its load
// without deadline; the caller keeps the returned reference (null when the
// overlay cannot be made).
class ResourceOverlayNode;
ResourceOverlay* MountOverlay(ResourceOverlayNode* node, uint32_t slot, const char* path);
// Empties the slot, cancels one load request, drops the caller's reference
// and clears the pointer (a null overlay does nothing but the clearing).
void UnmountOverlay(ResourceOverlayNode* node, uint32_t slot, ResourceOverlay** overlay);
