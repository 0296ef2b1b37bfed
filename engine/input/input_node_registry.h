// Where the input node types are found: the "inputnode" factory registry
// (class key: the case-insensitive DJB2 hash of the type name), the layouts
// of their definitions, the input node hub (the global hub whose per-type
// lists, one per order number, the input manager runs each frame), and the
// input activity provider: the resource object that answers the controls
// overlay's "activity" names with the cell of the node type's factory.
//
// Registrations at module start-up and shutdown; lookups on any thread
// (the layout table has its own lock). The provider is process-wide,
// counted, made on first use and forgotten when its last reference goes.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/input/control_group_item.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

class ActivityFactory;

extern FactoryRegistryCell gInputNodeFactoryRegistry;
extern SubscriberHub gInputNodeHub;

namespace InputNodeRegistry {
// The factory of a key (null: none).
ActivityFactory* FindFactory(uint32_t classKey);
void SetLayout(const ActivityFactory* factory, const NodeLayout* layout);
void ForgetLayout(const ActivityFactory* factory);
const NodeLayout* LayoutOf(const ActivityFactory* factory);
// The layout of the node type whose factory cell lies at the arena offset
// (null: not a cell, a forgotten factory or not an input node type).
const NodeLayout* LayoutOfCell(const void* context, uint32_t cellOffset);
}  // namespace InputNodeRegistry

class InputActivityProvider final : public ResourceObject {
 public:
  // The provider with one more reference (made when there is none); null
  // while the resource system is down.
  static InputActivityProvider* Acquire();
  static InputActivityProvider* Current();

  // Kind "activity" and a class key: the entry whose data is the factory's
  // cell; anything else: null.
  ResourceEntry* Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) override;

 protected:
  ~InputActivityProvider() override;

 private:
  InputActivityProvider() = default;
  std::unordered_map<uint32_t, std::unique_ptr<ResourceEntry>> entries_;
};
