// ResourceObject: the reference-counted base of everything that can be
// searched for resource names (overlays, overlay nodes, resource objects of
// other subsystems).
//
// Any thread may call AddRef and Release while the resource system is up;
// both take the resource lock. An object is constructed with count 1; the
// holder that lowers it from 1 to 0 destroys it (under the lock). Release on
// a count of 0 and AddRef on an object whose count reached 0 change nothing.
// Find, NotifyDependants and QueueForResolve run under the resource lock.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_link.h"

struct ResourceEntry;
class ResourceLoadInfo;
class ResourceNameVisitor;
class ResourceRef;
class ResourceVisitor;

class ResourceObject {
 public:
  ResourceObject();
  ResourceObject(const ResourceObject&) = delete;
  ResourceObject& operator=(const ResourceObject&) = delete;

  void AddRef();
  void Release();
  int32_t RefCount() const { return refCount_; }

  // The entry for (lower-case name, tag hash, name hash), or null. Base: null.
  virtual ResourceEntry* Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash);
  // Queues every dependant for re-resolution and passes the notice on; each
  // object passes one notice on once (this ends cycles and keeps shared
  // dependants from being walked once per path).
  virtual void NotifyDependants();
  // Appends this object to the pending re-resolution list unless it is in it.
  virtual void QueueForResolve();
  // A file behind this object has been loaded (its main file finalised):
  // passed on to every dependant; each object reached hears it once, however
  // many paths lead to it.
  virtual void AnnounceLoadedFile(ResourceLoadInfo* file);

  // Walks (base: nothing). Visit reports the loaded files behind the object;
  // EnumerateItems hands the loaded items of one part (all parts when
  // partName is null) to their types' VisitItem until the visitor stops;
  // VisitOverlays reports (path, overlay) of the overlays behind it.
  virtual void Visit(ResourceVisitor* visitor);
  virtual void EnumerateItems(const char* partName, ResourceNameVisitor* visitor);
  virtual void VisitOverlays(ResourceVisitor* visitor);

  // Parts (named streams) of the files behind this object. Base: none.
  virtual int32_t RequestPart(const char* partName, int32_t priority, float deadlineSeconds);
  virtual bool ReleasePart(const char* partName);
  virtual bool IsPartLoaded(const char* partName) const;
  virtual bool HasPart(const char* partName) const;

  // Links link (its owner being the dependant object) into the dependants.
  void AddDependant(ResourceLink* link) { dependants_.Append(link); }
  bool IsQueuedForResolve() const { return pendingLink_.IsLinked(); }

 protected:
  // Under the plain lock: leaves the pending list; every ref scoped to the
  // object loses its scope, is bound to NullResourceEntry and its listeners
  // are told.
  virtual ~ResourceObject();

 private:
  friend class ResourceRef;
  friend class ResourceSystem;

  ResourceLinkList dependants_;
  ResourceLinkList scopedRefs_;
  ResourceLink pendingLink_;
  int32_t refCount_ = 1;
  // The last walks over the dependants that reached this object.
  uint64_t notifyWalk_ = 0;
  uint64_t announceWalk_ = 0;
};
