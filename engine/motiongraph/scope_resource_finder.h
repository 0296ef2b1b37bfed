// MotionGraphScopeFinder: the resource finder an owner hands its graph's
// hierarchy. Animations are the "mani" resources and extra data streams
// the "datastreams" resources of the same name in one resource scope (the
// owner's item or pack). Each name is bound once and kept, so a resource
// that loads later is found on the next look-up.
//
// Owner's (main game) thread: activities look resources up in the apply
// pass.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/motiongraph/animation_activity.h"

class ResourceObject;
class ResourceRef;

class MotionGraphScopeFinder : public MotionGraphResourceFinder {
 public:
  // scope is not counted: it must outlive the finder's use.
  explicit MotionGraphScopeFinder(ResourceObject* scope);
  ~MotionGraphScopeFinder() override;
  MotionGraphScopeFinder(const MotionGraphScopeFinder&) = delete;
  MotionGraphScopeFinder& operator=(const MotionGraphScopeFinder&) = delete;

  // Null when the resource is absent, not loaded or its record does not
  // lie in the resource arena.
  const omAnimation* FindAnimation(const char* name) override;
  const DataStreamDefList* FindDataStreams(const char* name) override;

 private:
  uintptr_t Address(const char* name, const char* tag, size_t recordBytes);

  ResourceObject* scope_;
  std::map<std::string, std::unique_ptr<ResourceRef>> refs_;  // by qualified name
};
