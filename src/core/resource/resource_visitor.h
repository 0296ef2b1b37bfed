// ResourceVisitor: what the walks over resource objects report to. Every
// hook has an empty default; a user overrides the ones it wants.
// - VisitFile: each loaded file the object visit reaches (an overlay's own,
//   then its dependencies'; a node's members in slot order). The default
//   lists the file's items with data to VisitResource until it answers
//   false, so overriding VisitResource alone visits every loaded resource
//   with its name, tag, data and type.
// - VisitOverlay: (path, overlay) of each overlay the overlay walk reaches.
// - VisitPart / WantsDependencyParts: an overlay's part names, its own and,
//   when asked, its dependencies'.
// - VisitDependency: an overlay's dependency overlays.
// - VisitItem / VisitPlacement: a loaded file's items (full name) and the
//   placements of each (stream name, data address).
//
// Called with the resource lock held: a visitor must not wait for threads
// that take it. Each walk reports a file once, however many paths lead to it
// (overlays sharing a dependency, members of a node, cycles).
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ResourceLoadInfo;
class ResourceOverlay;
class ResourceTypeInfo;

class ResourceVisitor {
 public:
  virtual ~ResourceVisitor() = default;
  virtual void VisitFile(ResourceLoadInfo* file);
  virtual bool VisitResource(const char* /*name*/, const char* /*tag*/, void* /*data*/,
                             const ResourceTypeInfo* /*type*/) {
    return true;
  }
  virtual void VisitOverlay(const oStringA& /*path*/, ResourceOverlay* /*overlay*/) {}
  virtual void VisitPart(const char* /*partName*/) {}
  virtual bool WantsDependencyParts() { return false; }
  virtual void VisitDependency(ResourceOverlay* /*overlay*/) {}
  virtual void VisitItem(const char* /*fullName*/, uint32_t /*item*/) {}
  virtual void VisitPlacement(const char* /*streamName*/, void* /*address*/) {}
};
