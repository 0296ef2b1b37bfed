/*
 * Copies a list of global RTPC names with three values each out of the definition data and sends
 * the values for one range to the audio service. ReadinessPhase2 fills the list once the service
 * is ready and applies the initial range. SetDynamicRange goes over the copied list without
 * reading the data again; while the list is empty it does nothing.
 */
#include "game/audio/dynamic_range_mix.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"

DynamicRangeMix::DynamicRangeMix(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(audio_.ref);
}

void DynamicRangeMix::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDynamicRangeMix>(registry, this, clearing);
}

bool DynamicRangeMix::ReadinessPhase2(ReadinessReporter& reporter) {
  IAudioService* audio = audio_.Get();
  if (audio == nullptr || !audio->IsReady()) {
    // Nothing has been copied at this point, so being asked again while waiting adds no entry
    // twice.
    return AppendInterfaceWait(reporter, *this, audio_);
  }
  if (Data() == nullptr || DataBytes() < sizeof(DynamicRangeMixData)) return true;
  const auto* data = static_cast<const DynamicRangeMixData*>(Data());
  if (data->count == 0) return true;
  const ResourceArena* arena = ResourceArena::Get();
  const DynamicRangeMixEntry* entries = data->entries.Get();
  // The count is widened so that the product cannot wrap where size_t has 32 bits: 0x10000001
  // entries of 16 bytes would come out as 16 bytes and pass.
  if (arena == nullptr || entries == nullptr ||
      !arena->Contains(entries, uint64_t{data->count} * sizeof(DynamicRangeMixEntry))) {
    ObjectLogFormat(1, "DynamicRangeMix: its %u entries do not lie in the resource arena", data->count);
    return true;
  }
  entries_.reserve(entries_.size() + data->count);
  for (uint32_t i = 0; i < data->count; ++i) {
    const char* name = arena->TextAt(entries[i].name.Offset());
    if (name == nullptr) continue;
    Entry entry{oStringA(name), {entries[i].values[0], entries[i].values[1], entries[i].values[2]}};
    Apply(entry, data->initialRange);
    entries_.push_back(std::move(entry));
  }
  return true;
}

void DynamicRangeMix::SetDynamicRange(int32_t range) {
  for (const Entry& entry : entries_) Apply(entry, range);
}

void DynamicRangeMix::Apply(const Entry& entry, int32_t range) const {
  IAudioService* audio = audio_.Get();
  if (audio == nullptr) return;
  // The range is tested before it indexes the three values.
  audio->SetGlobalRtpc(entry.name, range >= 0 && range < 3 ? entry.values[range] : 0.0f);
}

void AudioPlaceholderComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioPlaceholder>(registry, this, clearing);
}
