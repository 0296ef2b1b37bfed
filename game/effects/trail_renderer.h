// TrailRenderer: makes, keeps and destroys the cloud trails of its part of
// the world and hands the visible trails of every scene to the trail
// fragment renderer. Trails live in four rows (0 star, 1 engine, 2 weapon,
// 3 hyperspace trails, after the four switches of the "Trails" setting);
// each row has an active array (its owner still feeds points) and a
// detached array (the trail only fades out). All trails made from one
// parameter record share one cloud trail effect.
//
// Star glow trails are made and registered by their stars, which add and
// remove their handles in row 0; this component only submits them.
//
// Without a "Trails" setting the component keeps its defaults (every row
// shown, lifetime scale 1, four ray-march steps, one level of detail) and
// says so once; without a trail fragment renderer no trail is made.
//
// The cloud trails themselves (their effect, simulation and geometry) come
// from the ICloudTrailKit the component is given.
//
// Threads: no locks; the update passes and the owners' calls run on the
// game thread, apart from the fragment renderer's frame preparation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/render_feature_targets.h"
#include "game/effects/trail_fragment_renderer.h"

class ReadinessReporter;
class TrailsFeature;

struct TrailHandle {
  RegisteredTrail* trail;
  uint32_t row;
};

// What makes cloud trails: the effect shared per parameter record and the
// simulation, path and geometry of each trail.
class ICloudTrailKit {
 public:
  // A new effect named "CloudTrailNew" (density scales 1, four steps).
  virtual ITrailEffect* CreateEffect() = 0;
  virtual void ApplyEffectParams(ITrailEffect* effect, const void* params, int32_t rayMarchSteps) = 0;
  virtual void SetRayMarchSteps(ITrailEffect* effect, int32_t steps) = 0;
  // Obtains the effect's material (nothing when it has one).
  virtual void ObtainMaterial(ITrailEffect* effect) = 0;
  virtual void DestroyEffect(ITrailEffect* effect) = 0;
  virtual ITrailObject* CreateTrail() = 0;
  virtual ITrailGeometry* CreateGeometry(ITrailObject* trail) = 0;
  virtual void ApplyTrailParams(ITrailObject* trail, bool variant, const void* params, float lifetimeScale) = 0;
  virtual void DestroyTrail(ITrailObject* trail, ITrailGeometry* geometry, TrailPath* path) = 0;

 protected:
  ~ICloudTrailKit() = default;
};

class ITrailRenderer {
 public:
  static constexpr const char* kInterfaceName = "ITrailRenderer";

  virtual void AddHandle(TrailHandle* handle) = 0;
  virtual void RemoveHandle(TrailHandle* handle) = 0;
  // Null when no trail can be made (no fragment renderer, row past 3).
  virtual TrailHandle* CreateCloudTrail(uint32_t row, const void* params, bool variant) = 0;
  virtual void DetachTrail(TrailHandle* handle, bool fade) = 0;
  virtual void DestroyAllTrails() = 0;
  virtual void SetRowEnabled(uint32_t row, bool on) = 0;
  virtual void SetLifetimeScale(float scale) = 0;
  virtual void SetRayMarchSteps(int32_t steps) = 0;
  virtual void SetLodTable(const std::vector<TrailLodStep>& table) = 0;

 protected:
  ~ITrailRenderer() = default;
};

class TrailRenderer final : public ITrailRenderer, public ITrailTarget {
 public:
  static constexpr uint32_t kRows = 4;
  static constexpr const char* kEffectName = "CloudTrailNew";

  TrailRenderer(TrailFragmentRenderer* fragments, ICloudTrailKit* kit);
  ~TrailRenderer();
  TrailRenderer(const TrailRenderer&) = delete;
  TrailRenderer& operator=(const TrailRenderer&) = delete;

  // First initialisation: follows the setting (null: the defaults, said
  // once).
  void Initialise(TrailsFeature* feature);
  bool Shutdown(ReadinessReporter& reporter);
  // The fragment renderer, for a component made before the pipeline had
  // one: taken only while no trail is held (false otherwise).
  bool SetFragments(TrailFragmentRenderer* fragments);
  // The fragment renderer and the setting went with their pipeline: both
  // are forgotten untouched and the detached cloud trails dropped; active
  // ones stay with their owners, undrawn, until detached (row 0's belong
  // to their stars); nothing is made until the next bind, which waits
  // until no trail is held.
  void Unbind();
  TrailFragmentRenderer* Fragments() const { return fragments_; }
  bool Initialised() const { return initialised_; }

  void AddHandle(TrailHandle* handle) override;
  void RemoveHandle(TrailHandle* handle) override;
  TrailHandle* CreateCloudTrail(uint32_t row, const void* params, bool variant) override;
  void DetachTrail(TrailHandle* handle, bool fade) override;
  void DestroyAllTrails() override;
  void SetRowEnabled(uint32_t row, bool on) override;
  void SetLifetimeScale(float scale) override;
  void SetRayMarchSteps(int32_t steps) override;
  void SetLodTable(const std::vector<TrailLodStep>& table) override;

  // The setting's deliveries.
  void SetTrailSwitch(uint32_t index, bool on) override { SetRowEnabled(index, on); }
  void SetLifetimeMultiplier(float multiplier) override { SetLifetimeScale(multiplier); }
  void SetDistanceLevels(const std::vector<TrailDistanceLevel>& levels) override;

  // Frame pass: the frame time, faded trails dropped, the camera of the
  // main view (null when there is none) to rows 1 to 3.
  void FramePass(float dt, const float* camera);
  // Scene pass: every handle submitted. filter: null, or {rows 1-3, row 0}.
  void ScenePass(TrailScene* scene, bool accepted, const uint8_t* filter);
  void TransformPass(const float rows[16]);
  void TransformApplyPass();

  const std::vector<TrailHandle*>& Active(uint32_t row) const { return active_[row]; }
  const std::vector<TrailHandle*>& Detached(uint32_t row) const { return detached_[row]; }
  bool RowEnabled(uint32_t row) const { return rows_[row] != 0; }
  float LifetimeScale() const { return lifetimeScale_; }
  int32_t RayMarchSteps() const { return rayMarchSteps_; }
  uint32_t EffectCount() const { return static_cast<uint32_t>(effects_.size()); }

 private:
  struct CloudEffectEntry {
    const void* params;
    ITrailEffect* effect;
    std::vector<TrailHandle*> handles;
  };
  void Destroy(TrailHandle* handle);

  TrailFragmentRenderer* fragments_;
  ICloudTrailKit* kit_;
  TrailsFeature* feature_ = nullptr;
  std::vector<TrailHandle*> active_[kRows];
  std::vector<TrailHandle*> detached_[kRows];
  uint8_t rows_[kRows] = {1, 1, 1, 1};
  std::vector<CloudEffectEntry> effects_;
  float lifetimeScale_ = 1.0f;
  int32_t rayMarchSteps_ = 4;
  bool transformPending_ = false;
  bool initialised_ = false;
  float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
};
