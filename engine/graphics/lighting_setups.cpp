/*
 * Keeps device objects alive for as long as a lighting record uses them, and stores the values of
 * a lighting setup. Record events drive the map, and its references are taken and dropped through
 * HoldIf, so the counts stay balanced. A setup's targets are plain pointers without a reference.
 */
#include "engine/graphics/lighting_setups.h"

#include "src/core/o3d/o3d_device_object.h"

namespace {

// Points `held` at `value` while `on`, else at nothing, with one reference.
void HoldIf(o3dDeviceObject*& held, o3dDeviceObject* value, bool on) {
  o3dDeviceObject* next = on ? value : nullptr;
  if (next == held) return;
  // The new reference is taken before the old one goes, in case releasing the old object would
  // destroy the last holder of the new one.
  if (next != nullptr) next->AddRef();
  if (held != nullptr) held->Release();
  held = next;
}

}  // namespace

LightingReferenceMap::~LightingReferenceMap() {
  for (auto& [record, entry] : entries_) Release(entry);
}

void LightingReferenceMap::Release(Entry& entry) {
  for (o3dDeviceObject** held : {&entry.textureA, &entry.textureB, &entry.deviceObject}) HoldIf(*held, nullptr, false);
}

void LightingReferenceMap::OnRecordCreated(LightingRecord* record) {
  // A record announced twice keeps its entry, so references already held are not lost.
  if (record != nullptr) entries_.try_emplace(record);
}

void LightingReferenceMap::OnRecordDestroyed(LightingRecord* record) {
  const auto it = entries_.find(record);
  if (it == entries_.end()) return;
  // Entries hold raw pointers, so erasing one without this would leak its references.
  Release(it->second);
  entries_.erase(it);
}

void LightingReferenceMap::OnRecordChanged(LightingRecord* record) {
  if (record == nullptr) return;
  Entry& entry = entries_[record];
  HoldIf(entry.textureA, record->textureA, record->modeA != 0);
  HoldIf(entry.textureB, record->textureB, record->modeB != 0);
  HoldIf(entry.deviceObject, record->deviceObject, record->extra != 0);
}

const LightingReferenceMap::Entry* LightingReferenceMap::Find(const LightingRecord* record) const {
  const auto it = entries_.find(record);
  return it != entries_.end() ? &it->second : nullptr;
}

void LightingSetup::SetShadowLighting(const float values[kShadowValues], uint32_t entries, uint32_t mode,
                                      uint32_t lightPass) {
  for (uint32_t i = 0; i < kShadowValues; ++i) shadowValues[i] = values[i];
  shadowEntries = entries;
  shadowMode = mode;
  lightPassValue = lightPass;
}

void LightingSetup::SetTargets(o3dTexture* const* textures, uint32_t count) {
  targetCount = count < kTargets ? count : kTargets;
  // Slots past the count are cleared, so no target from an earlier call remains.
  for (uint32_t i = 0; i < kTargets; ++i) targets[i] = textures != nullptr && i < targetCount ? textures[i] : nullptr;
}
