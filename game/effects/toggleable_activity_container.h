// ToggleableActivityContainer: a named, data-defined set of activities made,
// readied, started and stopped together: the unit in which visual effects
// are switched on and off. Its definition is a "tac" resource ("Project",
// type "ToggleableActivityContainer") in the data of a named item: a list of
// activity definitions, each starting with a relocated slot naming the
// activity class's factory, followed by that class's parameters.
//
// Prepare finds the item, waits for its data, reads the definition (every
// slot checked against the bytes the overlay holds for it) and begins the
// container; Begin creates the activities (an entry whose factory is
// missing or cannot create is skipped, logged once per container) and
// enters the readying state. Start, stop and the per-frame steps are the
// update-list container's.
//
// Threads: the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/update_list_activity_container.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IItemDatabase;
class ResourceRef;

struct ContainerDefinition {
  Ptr32<const Ptr32<const uint32_t>> definitions;
  uint32_t count;
};
static_assert(sizeof(ContainerDefinition) == 8);

namespace ToggleableContainerFormat {
constexpr const char* kGroup = "Project";
constexpr const char* kTypeName = "ToggleableActivityContainer";
constexpr const char* kTag = "tac";
constexpr uint32_t kVersion = 1;
}  // namespace ToggleableContainerFormat

class ToggleableActivityContainer final : public UpdateListActivityContainer {
 public:
  // name: the container's (and its resource's) name, not owned; itemName:
  // the item whose data holds the resource (empty: none).
  ToggleableActivityContainer(IActivityOwner* owner, SubscriberHub* hub, const char* name, const oSymbol& itemName);
  ~ToggleableActivityContainer() override;

  // Creates the activities of the definitions (a slot per definition into
  // `bytes` bytes at `data`), enters the readying state and runs one step.
  void Begin(const Ptr32<const uint32_t>* definitions, uint32_t count, const uint8_t* data, size_t bytes);
  // Finds and reads the definition and begins; true once begun.
  bool Prepare();
  // Reads a ContainerDefinition of `bytes` readable bytes at `start`: its
  // definition list and count, the list inside the bytes; false (with the
  // reason logged under the name when the list leaves them) otherwise.
  static bool ReadDefinition(const uint8_t* start, uint32_t bytes, const char* name, const Ptr32<const uint32_t>** list,
                             uint32_t* count);
  // "Waiting on a toggleable activity container.\n" and what it waits for.
  oStringA DescribeWait() const;

  const char* Name() const { return name_; }
  bool IsBegun() const { return begun_; }
  // The activities' data: the definition's bytes.
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  IItemDatabase* items_ = nullptr;
  ItemHandle item_;
  std::unique_ptr<ResourceRef> resource_;
  const char* name_;
  oSymbol itemName_;
  ItemDataRef itemData_;
  bool known_ = false;
  bool begun_ = false;
  bool reportedSkip_ = false;
  const Ptr32<const uint32_t>* list_ = nullptr;
  uint32_t count_ = 0;
  ActivityDataSpan span_;
};
