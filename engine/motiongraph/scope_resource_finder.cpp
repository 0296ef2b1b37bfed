/*
 * Looks a resource up by name and tag in one scope and returns its address only when the whole
 * record lies in the resource arena; the two finders cast that address, and the stream finder
 * checks the array behind it as well.
 */
#include "engine/motiongraph/scope_resource_finder.h"

#include "engine/animation/anim_record.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

MotionGraphScopeFinder::MotionGraphScopeFinder(ResourceObject* scope) : scope_(scope) {}

MotionGraphScopeFinder::~MotionGraphScopeFinder() = default;

uintptr_t MotionGraphScopeFinder::Address(const char* name, const char* tag, size_t recordBytes) {
  if (name == nullptr || name[0] == '\0' || scope_ == nullptr) return 0;
  const std::string qualified = std::string(name) + ":" + tag;
  // A name asked for the first time adds a null entry, filled on the next line. "walk" with tag
  // "mani" is kept as "walk:mani", so one name can have both kinds of resource.
  std::unique_ptr<ResourceRef>& ref = refs_[qualified];
  if (ref == nullptr) ref = std::make_unique<ResourceRef>(oStringA(qualified.c_str()), scope_);
  ResourceLock lock;
  const uintptr_t address = ref->DataAddress();
  const ResourceArena* arena = ResourceArena::Get();
  if (address == 0 || arena == nullptr || !arena->Contains(reinterpret_cast<const void*>(address), recordBytes))
    return 0;
  return address;
}

const omAnimation* MotionGraphScopeFinder::FindAnimation(const char* name) {
  return reinterpret_cast<const omAnimation*>(Address(name, "mani", sizeof(omAnimation)));
}

const DataStreamDefList* MotionGraphScopeFinder::FindDataStreams(const char* name) {
  const auto* list =
      reinterpret_cast<const DataStreamDefList*>(Address(name, kDataStreamsTag, sizeof(DataStreamDefList)));
  // An empty list is returned as it is, with its records pointer unchecked.
  if (list == nullptr || list->count == 0) return list;
  // The records the list names must lie in the arena too.
  const ResourceArena* arena = ResourceArena::Get();
  if (list->records.IsNull() ||
      !arena->Contains(list->records.Get(), static_cast<size_t>(list->count) * sizeof(DataStreamDefData)))
    return nullptr;
  return list;
}
