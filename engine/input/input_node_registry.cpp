/*
 * Holds the process-wide tables behind the input node types: factories by class key, definition
 * layouts by factory, and the update hub. A layout can be reached from the factory itself or from
 * the arena cell that refers to it. The provider ties the factories to resource loading by
 * answering an activity name's hash with an entry that points at the factory's cell.
 */
#include "engine/input/input_node_registry.h"

#include <atomic>
#include <mutex>

#include "engine/activities/activity_type.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"

FactoryRegistryCell gInputNodeFactoryRegistry = {"inputnode", nullptr, {}};
SubscriberHub gInputNodeHub;

namespace {

// Made with the first layout and freed with the last, so nothing of it
// outlives the engine's heaps.
std::mutex gLayoutLock;
std::unordered_map<const ActivityFactory*, const NodeLayout*>* gLayouts = nullptr;

std::atomic<InputActivityProvider*> gProvider{nullptr};

}  // namespace

namespace InputNodeRegistry {

ActivityFactory* FindFactory(uint32_t classKey) {
  return static_cast<ActivityFactory*>(FactoryRegistry::Find(gInputNodeFactoryRegistry, classKey));
}

void SetLayout(const ActivityFactory* factory, const NodeLayout* layout) {
  std::lock_guard<std::mutex> guard(gLayoutLock);
  if (gLayouts == nullptr) gLayouts = new std::unordered_map<const ActivityFactory*, const NodeLayout*>();
  (*gLayouts)[factory] = layout;
}

void ForgetLayout(const ActivityFactory* factory) {
  std::lock_guard<std::mutex> guard(gLayoutLock);
  if (gLayouts == nullptr) return;
  gLayouts->erase(factory);
  if (gLayouts->empty()) {
    delete gLayouts;
    gLayouts = nullptr;
  }
}

const NodeLayout* LayoutOf(const ActivityFactory* factory) {
  std::lock_guard<std::mutex> guard(gLayoutLock);
  if (gLayouts == nullptr) return nullptr;
  auto it = gLayouts->find(factory);
  return it != gLayouts->end() ? it->second : nullptr;
}

const NodeLayout* LayoutOfCell(const void*, uint32_t cellOffset) {
  ResourceArena* arena = ResourceArena::Get();
  // The offset must pass the cell check before the memory there is read as a factory cell. The
  // layout table then decides whether the object found is an input node type.
  if (arena == nullptr || cellOffset == 0 || !arena->IsCell(cellOffset)) return nullptr;
  const auto* cell = static_cast<const OutsideCell<ActivityFactory>*>(arena->PointerAt(cellOffset));
  return cell != nullptr && cell->object != nullptr ? LayoutOf(cell->object) : nullptr;
}

}  // namespace InputNodeRegistry

InputActivityProvider* InputActivityProvider::Acquire() {
  if (ResourceManager::Get() == nullptr) return nullptr;
  ResourceLock lock;
  InputActivityProvider* provider = gProvider.load(std::memory_order_acquire);
  // A count of zero means the last reference has gone and the object is on its way out; it must
  // not be revived, so a new provider takes its place.
  if (provider != nullptr && provider->RefCount() > 0) {
    provider->AddRef();
    return provider;
  }
  provider = new InputActivityProvider();  // count 1: the caller's
  gProvider.store(provider, std::memory_order_release);
  return provider;
}

InputActivityProvider* InputActivityProvider::Current() { return gProvider.load(std::memory_order_acquire); }

InputActivityProvider::~InputActivityProvider() {
  InputActivityProvider* self = this;
  // Clears the global pointer only while it still names this object. If Acquire has already stored
  // a successor, the exchange fails and the successor stays current.
  gProvider.compare_exchange_strong(self, nullptr);
  for (auto& entry : entries_) ReleaseResourceEntry(*entry.second);
}

ResourceEntry* InputActivityProvider::Find(const char*, uint32_t tagHash, uint32_t nameHash) {
  static const uint32_t kActivityKind = ResourceSystem::HashTag("activity");
  if (tagHash != kActivityKind) return nullptr;
  ActivityFactory* factory = InputNodeRegistry::FindFactory(nameHash);
  if (factory == nullptr) return nullptr;
  const uint32_t cell = ActivityFactoryType::CellOf(factory);
  ResourceArena* arena = ResourceArena::Get();
  if (cell == 0 || arena == nullptr) return nullptr;
  // Reached only once factory and cell are known, so unknown names leave no empty entries behind.
  // The map holds pointers, so an entry handed out earlier keeps its address when the table grows;
  // a repeated lookup returns the same entry with its data address refreshed.
  std::unique_ptr<ResourceEntry>& entry = entries_[nameHash];
  if (entry == nullptr) entry = std::make_unique<ResourceEntry>();
  entry->dataWord = reinterpret_cast<uintptr_t>(arena->PointerAt(cell));
  return entry.get();
}
