/*
 * Builds, edits and tears down the lighting settings together with the counted texture sets and
 * volume lists they point to. The partitions and iblRecords arrays run in parallel: SetPartitions
 * gives both the same length, and the per-index setters check an index against partitions, then
 * use it on iblRecords as well. Counts are kept by hand, so a texture set or volume list is
 * counted when stored and released when replaced or destroyed.
 */
#include "engine/renderer/deferred_lighting_settings.h"

#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_texture.h"

EnvmapTextureSet::EnvmapTextureSet(o3dTexture* diffuseTexture, o3dTexture* specularTexture, o3dTexture* fresnelTexture)
    : diffuse(diffuseTexture), specular(specularTexture), fresnel(fresnelTexture) {
  // Counts once per slot, so a texture passed in two slots is counted twice, and the destructor's
  // matching loop releases it twice.
  for (o3dTexture* texture : {diffuse, specular, fresnel}) {
    if (texture != nullptr) texture->AddRef();
  }
}

EnvmapTextureSet::~EnvmapTextureSet() {
  for (o3dTexture* texture : {diffuse, specular, fresnel}) {
    if (texture != nullptr) texture->Release();
  }
}

void EnvmapTextureSet::Release() {
  // fetch_sub answers the count before the subtraction, so 1 means this was the last holder. The
  // acquire-release order makes the other holders' earlier writes visible before the delete.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

IBLRecord::IBLRecord()
    : boxMin(oVector4::Zero()),
      boxMax(oVector4::Zero()),
      capturePosition(oVector4::Zero()),
      rotation{oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)} {}

// The default constructor runs first so that textureSet is null when the assignment looks for an
// old set to release.
IBLRecord::IBLRecord(const IBLRecord& other) : IBLRecord() { *this = other; }

IBLRecord& IBLRecord::operator=(const IBLRecord& other) {
  if (this == &other) return *this;
  // When both records share one set, its count goes up here and back down on the next line, ending
  // unchanged.
  if (other.textureSet != nullptr) other.textureSet->AddRef();
  if (textureSet != nullptr) textureSet->Release();
  boxMin = other.boxMin;
  boxMax = other.boxMax;
  capturePosition = other.capturePosition;
  diffuseScale = other.diffuseScale;
  specularScale = other.specularScale;
  for (int i = 0; i < 3; ++i) rotation[i] = other.rotation[i];
  axisAligned = other.axisAligned;
  textureSet = other.textureSet;
  return *this;
}

IBLRecord::~IBLRecord() {
  if (textureSet != nullptr) textureSet->Release();
}

EnvmapVolumeList::~EnvmapVolumeList() {
  for (uint32_t i = 0; i < volumes_.Count(); ++i) {
    if (volumes_[i].textureSet != nullptr) volumes_[i].textureSet->Release();
  }
}

void EnvmapVolumeList::Release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void EnvmapVolumeList::Add(const EnvmapVolume& volume) {
  // This count belongs to the list and is given back in its destructor; the caller keeps its own
  // reference.
  if (volume.textureSet != nullptr) volume.textureSet->AddRef();
  volumes_.Append(volume);
}

DeferredLightingSettings::~DeferredLightingSettings() {
  if (envmapVolumes != nullptr) envmapVolumes->Release();
}

void DeferredLightingSettings::SetEnvmapVolumes(EnvmapVolumeList* list) {
  if (list == envmapVolumes) return;
  if (list != nullptr) list->AddRef();
  if (envmapVolumes != nullptr) envmapVolumes->Release();
  envmapVolumes = list;
}

DeferredLightingSettings::DeferredLightingSettings() {
  // One default entry in each array makes index 0 valid before SetPartitions is ever called.
  partitions.Append(DepthPartition{});
  iblRecords.Append(IBLRecord{});
}

void DeferredLightingSettings::Release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool DeferredLightingSettings::CheckIndex(uint32_t index, const char* setter) const {
  if (index < partitions.Count()) return true;
  o3dLog("Deferred lighting settings: %s refused partition %u of %u\n", setter, index, partitions.Count());
  return false;
}

// Trims or grows from the end until the length is count, then overwrites every entry: going from 4
// partitions to 2 erases two and replaces the other two. A null or empty list is refused before
// anything changes.
bool DeferredLightingSettings::SetPartitions(const DepthPartition* records, uint32_t count) {
  if (records == nullptr || count == 0) {
    o3dLog("Deferred lighting settings: a partition list needs at least one partition\n");
    return false;
  }
  while (partitions.Count() > count) partitions.EraseRange(partitions.end() - 1, partitions.end());
  while (partitions.Count() < count) partitions.Append(DepthPartition{});
  for (uint32_t i = 0; i < count; ++i) partitions[i] = records[i];
  // Scales, boxes, placements and texture sets given earlier are dropped here, so the per-index
  // setters have to be called after this one.
  iblRecords.EraseRange(iblRecords.begin(), iblRecords.end());
  for (uint32_t i = 0; i < count; ++i) iblRecords.Append(IBLRecord{});
  return true;
}

bool DeferredLightingSettings::SetPartitionScales(uint32_t index, float lightScale, float diffuseScale,
                                                  float specularScale) {
  if (!CheckIndex(index, "SetPartitionScales")) return false;
  // The light scale lives in the partition, the other two in the IBL record; one index check
  // covers both because the arrays have equal length.
  partitions[index].lightScale = lightScale;
  iblRecords[index].diffuseScale = diffuseScale;
  iblRecords[index].specularScale = specularScale;
  return true;
}

bool DeferredLightingSettings::SetIBLBox(uint32_t index, oVector4 boxMin, oVector4 boxMax,
                                         EnvmapTextureSet* textureSet) {
  if (!CheckIndex(index, "SetIBLBox")) return false;
  IBLRecord& record = iblRecords[index];
  record.boxMin = boxMin;
  record.boxMax = boxMax;
  // A null set clears the record's textures while the box is still stored; passing the set already
  // held leaves its count alone.
  if (record.textureSet != textureSet) {
    if (textureSet != nullptr) textureSet->AddRef();
    if (record.textureSet != nullptr) record.textureSet->Release();
    record.textureSet = textureSet;
  }
  return true;
}

bool DeferredLightingSettings::SetIBLPlacement(uint32_t index, oVector4 capturePosition, const oVector4 rotation[3],
                                               uint8_t axisAligned) {
  if (!CheckIndex(index, "SetIBLPlacement")) return false;
  IBLRecord& record = iblRecords[index];
  record.capturePosition = capturePosition;
  for (int i = 0; i < 3; ++i) record.rotation[i] = rotation[i];
  record.axisAligned = axisAligned;
  return true;
}
