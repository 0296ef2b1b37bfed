#include "game/effects/toggleable_activity_container.h"

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

ToggleableActivityContainer::ToggleableActivityContainer(IActivityOwner* owner, SubscriberHub* hub, const char* name,
                                                         const oSymbol& itemName)
    : UpdateListActivityContainer(owner, hub, name != nullptr ? name : ""),
      name_(name != nullptr ? name : ""),
      itemName_(itemName) {
  if (owner != nullptr) items_ = owner->LookupInterface<IItemDatabase>();
}

ToggleableActivityContainer::~ToggleableActivityContainer() = default;

void ToggleableActivityContainer::Begin(const Ptr32<const uint32_t>* definitions, uint32_t count, const uint8_t* data,
                                        size_t bytes) {
  span_ = ActivityDataSpan{data, bytes};
  std::vector<ActivityDescription> descriptions;
  const ResourceArena* arena = ResourceArena::Get();
  uint32_t skipped = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const auto* record = definitions[i].Get();
    const auto* at = reinterpret_cast<const uint8_t*>(record);
    if (record == nullptr || at < data || at + 4 > data + bytes) {
      ++skipped;
      continue;
    }
    // The first word is the class's factory (a cell the load filled).
    const uint32_t cell = record[0];
    const auto* slot = arena != nullptr && arena->IsCell(cell)
                           ? static_cast<const OutsideCell<ActivityFactory>*>(arena->PointerAt(cell))
                           : nullptr;
    ActivityFactory* factory = slot != nullptr ? slot->object : nullptr;
    const auto words = static_cast<uint32_t>((data + bytes - at) / 4);
    if (factory == nullptr) {
      ++skipped;
      continue;
    }
    descriptions.push_back({factory, record, words});
  }
  const size_t before = Activities().size();
  Create(descriptions.data(), static_cast<uint32_t>(descriptions.size()));
  skipped += static_cast<uint32_t>(descriptions.size() - (Activities().size() - before));
  if (skipped != 0 && !reportedSkip_) {
    reportedSkip_ = true;
    ObjectLogFormat(1, "ToggleableActivityContainer '%s': %u activit%s could not be made", name_, skipped,
                    skipped == 1 ? "y" : "ies");
  }
  begun_ = true;
  Update(0.0f);
}

bool ToggleableActivityContainer::Prepare() {
  if (begun_) return true;
  if (known_) {
    Begin(list_, count_, span_.start, span_.bytes);
    return true;
  }
  if (!itemName_.IsEmpty() && item_.IsEmpty() && itemData_.IsEmpty() && items_ != nullptr) {
    item_ = items_->FindItemByName(oStringA(itemName_.Text()));
  }
  if (!item_.IsEmpty() && itemData_.IsEmpty()) {
    itemData_ = item_.GetDataRef();
    if (itemData_.IsEmpty()) return false;
  }
  if (item_.IsEmpty() && itemData_.IsEmpty()) return false;
  if (!itemData_.IsLoaded()) return false;
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  resource_ =
      std::make_unique<ResourceRef>(oStringA(name_) + oStringA(":") + oStringA(ToggleableContainerFormat::kTag), scope);
  if (!resource_->HasData()) return false;
  const auto* definition = reinterpret_cast<const ContainerDefinition*>(resource_->DataAddress());
  ResourceOverlay* overlay = ResourceSystem::FindAddress(definition);
  uint32_t bytes = 0;
  if (overlay == nullptr || overlay->LoadInfo() == nullptr || !overlay->LoadInfo()->ReadableBytes(definition, &bytes)) {
    return false;
  }
  const auto* start = reinterpret_cast<const uint8_t*>(definition);
  if (!ReadDefinition(start, bytes, name_, &list_, &count_)) return false;
  known_ = true;
  Begin(list_, count_, start, bytes);
  return true;
}

bool ToggleableActivityContainer::ReadDefinition(const uint8_t* start, uint32_t bytes, const char* name,
                                                 const Ptr32<const uint32_t>** list, uint32_t* count) {
  if (start == nullptr || bytes < sizeof(ContainerDefinition)) return false;
  const auto* definition = reinterpret_cast<const ContainerDefinition*>(start);
  const auto* first = definition->definitions.Get();
  const auto* at = reinterpret_cast<const uint8_t*>(first);
  if (definition->count != 0 &&
      (first == nullptr || at < start || size_t(at - start) + size_t{definition->count} * 4 > bytes)) {
    ObjectLogFormat(1, "ToggleableActivityContainer '%s': the definition list leaves the resource", name);
    return false;
  }
  *list = first;
  *count = definition->count;
  return true;
}

oStringA ToggleableActivityContainer::DescribeWait() const {
  oStringA text = oStringA("Waiting on a toggleable activity container.\n") + oStringA("Item name: ") +
                  oStringA(name_) + oStringA("\n");
  const bool readying = GetState() == kReadying;
  const bool stopping = GetState() == kStopping;
  if (!readying && !stopping) return text;
  text += oStringA(readying ? "TAC is starting up, activities not yet started are:"
                            : "TAC is shutting down, activities not yet ready for destruction are:");
  for (Activity* a : Activities()) {
    ReadinessReporter result(true);
    const bool ok = readying ? a->IsReadyToStart(result) : a->IsReadyToDestroy(result);
    if (!ok) text += oStringA("\n") + oStringA("<unknown>") + oStringA(": ") + result.Text();
  }
  return text;
}
