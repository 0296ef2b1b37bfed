/*
 * Binds an activity to its owner and parameter block, and limits which arena bytes its parameters
 * may reach. The constructor settles one data span, and the record, table and text readers all
 * check against it before answering a pointer. Destruction goes back through the factory that made
 * the activity.
 */
#include "engine/activities/activity.h"

#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "src/core/memory/resource_arena.h"

GameObject* ComponentActivityOwner::GetGameObject() const {
  return component_ != nullptr ? component_->GetGameObject() : nullptr;
}

void* ComponentActivityOwner::LookupInterface(InterfaceId id) const {
  return component_ != nullptr ? component_->LookupInterface(id) : nullptr;
}

namespace {

// Compares by subtraction so that no end address can overflow. In a 100-byte span, a start at
// offset 96 holds 4 bytes but not 8.
bool Holds(const ActivityDataSpan& span, const void* start, size_t bytes) {
  const auto first = reinterpret_cast<uintptr_t>(span.start);
  const auto address = reinterpret_cast<uintptr_t>(start);
  return span.start != nullptr && address >= first && address - first <= span.bytes &&
         bytes <= span.bytes - (address - first);
}

}  // namespace

Activity::Activity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : owner_(owner), block_(block), words_(block != nullptr ? words : 0) {
  const size_t blockBytes = size_t{words_} * 4;
  if (owner_ != nullptr) data_ = owner_->DataSpan();
  // The owner's span counts only if it contains the whole block; otherwise the activity is
  // confined to its block, or to nothing when it has none.
  if (block_ == nullptr || !Holds(data_, block_, blockBytes)) {
    data_ =
        block_ != nullptr ? ActivityDataSpan{reinterpret_cast<const uint8_t*>(block_), blockBytes} : ActivityDataSpan{};
  }
}

void Activity::Destroy() {
  // Pooled storage must return to its factory; only an activity without one came from plain new.
  // The pointer is dead after either path.
  if (factory_ != nullptr) {
    factory_->Destroy(this);
  } else {
    delete this;
  }
}

const char* Activity::TypeName() const { return factory_ != nullptr ? factory_->ClassName() : "Activity"; }

float Activity::ParamFloat(uint32_t n) const {
  // Copies the bits rather than converting the number: 0x3F800000 reads as 1.0, and a parameter
  // beyond the block as 0.0.
  const uint32_t bits = Param(n);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

const void* ActivityDataAt(const ActivityDataSpan& data, uint32_t slot, uint64_t bytes, uint32_t alignment) {
  if (slot == 0 || (alignment > 1 && slot % alignment != 0)) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const void* record = arena != nullptr ? arena->PointerAt(slot) : nullptr;
  // The size arrives in 64 bits so that a table's count times record size cannot wrap: 0x40000000
  // records of 4 bytes would become 0 in 32 bits. It is compared with SIZE_MAX before being
  // narrowed.
  if (record == nullptr || bytes > SIZE_MAX || !Holds(data, record, static_cast<size_t>(bytes))) return nullptr;
  return record;
}

const char* ActivityDataTextAt(const ActivityDataSpan& data, uint32_t slot) {
  const auto* text = static_cast<const char*>(ActivityDataAt(data, slot, 1));
  if (text == nullptr) return nullptr;
  // Searches only up to the span's end: a text at offset 90 of 100 bytes must have its terminator
  // within 10 bytes.
  const size_t left = data.bytes - static_cast<size_t>(reinterpret_cast<const uint8_t*>(text) - data.start);
  return std::memchr(text, 0, left) != nullptr ? text : nullptr;
}

const void* Activity::DataRecord(uint32_t slot, uint64_t bytes, uint32_t alignment) const {
  return ActivityDataAt(data_, slot, bytes, alignment);
}

const char* Activity::DataText(uint32_t slot) const { return ActivityDataTextAt(data_, slot); }

const StateRecord* Activity::ParamState(uint32_t n) const { return Ptr32<StateRecord>::FromOffset(Param(n)).Get(); }

ActivityFactory* FindActivityFactory(uint32_t classKey) {
  // The cast relies on this registry holding nothing but activity factories.
  return static_cast<ActivityFactory*>(FactoryRegistry::Find(gActivityFactoryRegistry, classKey));
}
