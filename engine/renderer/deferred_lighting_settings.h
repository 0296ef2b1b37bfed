// DeferredLightingSettings: the configuration a deferred light pass reads
// each frame: the light provider, the depth partitions the scene is lit in
// (each with its image-based-lighting record), the ambient-occlusion and
// envmap controls, shadow filter modes and shading models. Shared by
// reference count between the render pipeline and its light passes.
//
// Threads: changed by the render pipeline between frames on the run-loop
// thread, read by the passes while they record. Bad input: setters given a
// partition index at or above the partition count are refused with a log
// line and answer false.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

class LightProvider;
class o3dTexture;

// A slice of the depth buffer with the near and far distances the camera
// had when it was drawn (negative: keep the camera's).
struct DepthPartition {
  float minDepth = 0.0f;
  float maxDepth = 1.0f;
  float nearDistance = -1.0f;
  float farDistance = -1.0f;
  float lightScale = 1.0f;
  uint8_t stencilRef = 0;
};

// Diffuse, specular and optional Fresnel lookup textures of one
// environment capture; holds a reference to each.
class EnvmapTextureSet {
 public:
  EnvmapTextureSet(o3dTexture* diffuse, o3dTexture* specular, o3dTexture* fresnel);
  EnvmapTextureSet(const EnvmapTextureSet&) = delete;
  EnvmapTextureSet& operator=(const EnvmapTextureSet&) = delete;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  o3dTexture* diffuse;
  o3dTexture* specular;
  o3dTexture* fresnel;

 private:
  ~EnvmapTextureSet();
  std::atomic<int32_t> count_{1};
};

// A local environment-map volume: three axis rows and a centre row (fourth
// components ignored), full lengths along the axes, its textures and its
// shape (0 cube, 1 cylinder).
struct EnvmapVolume {
  oVector4 axes[3];
  oVector4 centre;
  oVector4 size;
  EnvmapTextureSet* textureSet = nullptr;
  int32_t volumeType = 0;
};

// The counted list of envmap volumes the settings hold; it holds a
// reference to each volume's texture set.
class EnvmapVolumeList {
 public:
  EnvmapVolumeList() = default;
  EnvmapVolumeList(const EnvmapVolumeList&) = delete;
  EnvmapVolumeList& operator=(const EnvmapVolumeList&) = delete;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  void Add(const EnvmapVolume& volume);
  uint32_t Count() const { return volumes_.Count(); }
  const EnvmapVolume& operator[](uint32_t i) const { return volumes_[i]; }

 private:
  ~EnvmapVolumeList();
  oArray<EnvmapVolume> volumes_;
  std::atomic<int32_t> count_{1};
};

struct IBLRecord {
  IBLRecord();
  IBLRecord(const IBLRecord& other);
  IBLRecord& operator=(const IBLRecord& other);
  ~IBLRecord();

  oVector4 boxMin;
  oVector4 boxMax;
  oVector4 capturePosition;
  float diffuseScale = 1.0f;
  float specularScale = 1.0f;
  oVector4 rotation[3];
  uint8_t axisAligned = 1;
  EnvmapTextureSet* textureSet = nullptr;
};

class DeferredLightingSettings {
 public:
  DeferredLightingSettings();
  DeferredLightingSettings(const DeferredLightingSettings&) = delete;
  DeferredLightingSettings& operator=(const DeferredLightingSettings&) = delete;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Count partitions (at least one); the IBL records are reset to defaults.
  bool SetPartitions(const DepthPartition* partitions, uint32_t count);
  bool SetPartitionScales(uint32_t index, float lightScale, float diffuseScale, float specularScale);
  bool SetIBLBox(uint32_t index, oVector4 boxMin, oVector4 boxMax, EnvmapTextureSet* textureSet);
  bool SetIBLPlacement(uint32_t index, oVector4 capturePosition, const oVector4 rotation[3], uint8_t axisAligned);
  // Counted assignment (null clears the list).
  void SetEnvmapVolumes(EnvmapVolumeList* list);
  void SetGammaSpaceShadowFilter(uint8_t on) { gammaSpaceShadowFilter = on; }
  void SetNormalsEncoding(int32_t encoding) { normalsEncoding = encoding; }
  void SetSpotShadowFilterMode(int32_t mode) { spotShadowFilterMode = mode; }
  void SetCascadeBlending(uint8_t on) { cascadeBlending = on; }

  uint32_t PartitionCount() const { return partitions.Count(); }

  LightProvider* lightProvider = nullptr;
  oArray<DepthPartition> partitions;
  oArray<IBLRecord> iblRecords;
  EnvmapVolumeList* envmapVolumes = nullptr;
  float diffuseAOControl = 1.0f;
  float specularAOControl = 1.0f;
  float envmapBoost = 1.0f;
  int32_t directionalShadowFilterMode = 0;
  int32_t spotShadowFilterMode = 0;
  uint8_t gammaSpaceShadowFilter = 0;
  uint8_t iblEnabled = 1;
  uint8_t directionalLightsEnabled = 1;
  uint8_t cascadeBlending = 0;
  uint8_t shadowBackFaces = 1;
  int32_t iblModel = 0;
  int32_t specularModel = 0;
  int32_t normalsEncoding = 0;

 private:
  ~DeferredLightingSettings();
  bool CheckIndex(uint32_t index, const char* setter) const;
  std::atomic<int32_t> count_{1};
};
