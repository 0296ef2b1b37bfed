// Greeble sets and combined models. A rig whose parts carry greeble
// definitions owns one GreebleSet; each such part gets a CombinedModel: its
// greebles grouped by model as compact instances (a quaternion and a
// position), a bounding sphere of the whole group, the spinning greebles
// and the LOD tables that choose between the merged model and the single
// greebles. Every distinct greeble model has one GreebleModelRecord per
// set: one MaterialBinding shared by all its instances and six batch keys,
// key i for LOD level min(i, levels - 1).
//
// Threads: the thread that updates and submits the rig (and the main
// thread while the rig is built).
// Bad input: definitions come checked (CheckGreebleDef); placements with a
// null model are skipped, a spin axis that does not normalise gives no
// spinner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/lod_group_desc.h"
#include "engine/modelparts/model_batcher.h"
#include "engine/renderer/frustum_planes.h"
#include "game/kinematics/greeble_def.h"
#include "src/core/text/symbol.h"

class ILODGroupSet;
class MaterialBinding;
class MaterialBindingProvider;
class MaterialParameterSource;
class MaterialRenderState;
class GreebleSet;

struct alignas(16) GreebleInstance {
  float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
  float position[4] = {0, 0, 0, 0};
};

struct GreebleModelRecord {
  static constexpr uint32_t kKeys = 6;
  const omModel2Model* model = nullptr;
  float sphere[4] = {0, 0, 0, 0};
  ModelBatcher* batcher = nullptr;
  MaterialBindingProvider* provider = nullptr;
  MaterialBinding* binding = nullptr;
  // part = the model, draw value = the binding's render state (compared by
  // its material instances), draw pointer = the paint object, start node =
  // the LOD level; the hash mixes the model, level, paint object and every
  // material instance.
  ModelBatchKey keys[kKeys];
};

// The 32-bit integer mix of batch-key hashes.
uint32_t GreebleKeyMix(uint32_t x);
ModelBatchKey GreebleKey(const omModel2Model* model, const MaterialRenderState* state, const void* paint,
                         uint32_t level);
// The LOD level of a distance: false beyond the maximum distance (level =
// thresholds - 1, or 0 without thresholds); else the thresholds passed, a
// distance equal to a threshold counting as past it.
bool LodDistanceLookup(const LODTable& table, float distance, uint32_t* level);
// The 20-byte instance record: world position and the orientation in
// signed 16-bit fixed point (components below -1 clamp to -1).
ModelInstanceEntry GreebleInstanceRecord(const float position[3], const float orientation[4]);

// What the render pipeline gives the frame's collection.
struct GreebleViewSet {
  struct View {
    FrustumPlanes planes;
    uint32_t projectionKind = 0;  // 0 and 3: size = radius / distance
    float minimumSize = 0.0f;
    uint64_t identity = 0;  // the view's identity in the renderer's view list
  };
  float eye[4] = {0, 0, 0, 1};
  float lodScale = 1.0f;
  float timeStep = 0.0f;
  std::vector<View> views;
};

class CombinedModel {
 public:
  struct Entry {
    GreebleModelRecord* record;
    const LODTable* lod;
    std::vector<GreebleInstance> instances;
  };
  struct Spinner {
    float axis[3];
    float rpm;
    size_t entry;
    size_t instance;
  };

  CombinedModel(const GreebleDef& definition, GreebleSet* set);
  ~CombinedModel() = default;
  CombinedModel(const CombinedModel&) = delete;
  CombinedModel& operator=(const CombinedModel&) = delete;

  void SetTransform(const float orientation[4], const float position[4]);
  // Adds the visible greebles (or the merged model) to the batcher's
  // per-view records of this frame; mask holds one byte per view. Answers
  // the instance records added.
  uint32_t Collect(const GreebleViewSet& views, const uint8_t* mask, uint32_t minimumLod);
  // Turns every spinner by its speed over the time step.
  void UpdateSpinners(float timeStep);

  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<Spinner>& Spinners() const { return spinners_; }
  // Radius, then centre x, y, z (the part's frame).
  const float* Bounds() const { return bounds_; }
  GreebleModelRecord* MergedRecord() const { return merged_; }
  const LODTable* MergedLod() const { return mergedLod_; }
  const LODTable& DefaultLod() const { return defaultLod_; }
  const oSymbol& GroupName() const { return groupName_; }
  const oSymbol& MergedName() const { return mergedName_; }

  float orientation[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 0, 0};

 private:
  void GrowBounds(const float centre[3], float radius);

  GreebleSet* set_;
  std::vector<Entry> entries_;
  std::vector<Spinner> spinners_;
  float bounds_[4] = {0, 0, 0, 0};
  bool haveBounds_ = false;
  GreebleModelRecord* merged_ = nullptr;
  const LODTable* mergedLod_ = nullptr;
  LODTable defaultLod_;
  oSymbol groupName_;
  oSymbol mergedName_;
};

class GreebleSet {
 public:
  GreebleSet(const ILODGroupSet* lodGroups, MaterialBindingProvider* provider, const void* paintObject,
             ResourceObject* resourceContext);
  // Destroys the combined models and the batcher, then releases every
  // record's binding.
  ~GreebleSet();
  GreebleSet(const GreebleSet&) = delete;
  GreebleSet& operator=(const GreebleSet&) = delete;

  CombinedModel* CreateCombinedModel(const GreebleDef& definition);
  // The record of a model, made (binding named from the model's materials)
  // when missing.
  GreebleModelRecord* GetModelRecord(const omModel2Model* model);
  void SetPaintObject(const void* paintObject);
  void AddSourceToModels(MaterialParameterSource* source);
  void RemoveSourceFromModels(MaterialParameterSource* source);
  uint32_t SyncParameters();
  void UpdateSpinners(float timeStep);
  void PrepareViews(const ModelBatchFrameViews& views) { batcher_.BeginFrame(views); }
  void ResetViews() { batcher_.Clear(); }

  const ILODGroupSet* LodGroups() const { return lodGroups_; }
  uint32_t RecordCount() const { return static_cast<uint32_t>(records_.size()); }
  ModelBatcher& Batcher() { return batcher_; }

 private:
  void RefreshKeys(GreebleModelRecord& record);

  const ILODGroupSet* lodGroups_;
  MaterialBindingProvider* provider_;
  const void* paintObject_ = nullptr;
  ResourceObject* resourceContext_;
  std::vector<std::unique_ptr<GreebleModelRecord>> records_;
  std::vector<std::unique_ptr<CombinedModel>> models_;
  ModelBatcher batcher_;
};
