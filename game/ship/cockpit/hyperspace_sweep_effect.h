// HyperspaceSweepEffectActivity: the sweep of a hyperspace jump over the
// ship's model and its light flares. While the ship's jump effect plays, a
// plane moves along the effect's frame and the hull glows behind it, the
// glow fading as the jump passes its start fraction; noise offsets drift at
// their speeds (radians per second, wrapped into [0, 2 pi)).
//
// Two shared parameter sources carry the values: the model's (the render
// layer 21, cull mode 0 and write mask 7 as render-state entries, then
// "pHyperspaceSweepActive", "pHyperspaceSweepPlane",
// "pHyperspaceSweepNoiseLengths", "pHyperspaceSweepNoiseScales",
// "pHyperspaceSweepNoiseOffsets", "pHyperspaceSweepGlowColour",
// "pHyperspaceSweepHorizonFalloff" (0.1 at first),
// "pHyperspaceSweepEdgesScale" (1.0) and "pHyperspaceSweepEdgesFalloff"
// (0.01), bound by reference) and the flares' (active and plane only). A
// value's change counter moves only when the value changes.
//
// Lists: an apply pass (once) adds the model's source to every ready rig
// of the ship's object tree (the ship's object first, then its children
// depth first) and the flares' to the lens flare renderer when there is
// one; rigs not ready then are not retried. The update pass runs every
// frame while started. Stop leaves a remove pass that takes the sources
// off the rigs and the renderer they were added to (rigs whose objects
// have gone are skipped); the activity may be destroyed only once it has
// run.
//
// Start waits for ILocation to be valid, for the ship's rig to be ready
// ("Kinematic rigs are not ready") and for a lens flare renderer, when
// there is one, to be initialised. Without a jump effect state the sweep is
// inactive and the glow full.
//
// Instance data (byte offsets): 4 noise lengths, 16 noise scales, 28 noise
// offset speeds, 40 glow colour (three floats each), 52 horizon falloff, 56
// edges scale, 60 edges falloff, 64 start fraction. A record shorter than
// that or with a figure that is not finite refuses to start, with its
// reason. Class key 0x12f71d17, pool of 20. Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class IJumpEffectState;
class IKinematicRig;
class ILensFlareRenderer;
class ILocation;

// The sweep's shared parameters: the model's block (full) or the flares'
// (active and plane only).
class HyperspaceSweepParams final : public MaterialParameterSource {
 public:
  static constexpr int32_t kRenderLayer = 21;
  static constexpr int32_t kCullMode = 0;
  static constexpr int32_t kWriteMask = 7;

  explicit HyperspaceSweepParams(bool full) : full_(full) {}

  void AddUse() { uses_.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseUse() { uses_.fetch_sub(1, std::memory_order_relaxed); }
  int32_t Uses() const { return uses_.load(std::memory_order_relaxed); }
  void Contribute(MaterialParamBindings& parameters) override;

  BoolParamValue active{"pHyperspaceSweepActive"};
  VectorParamValueB plane{"pHyperspaceSweepPlane"};
  VectorParamValueB noiseLengths{"pHyperspaceSweepNoiseLengths"};
  VectorParamValueB noiseScales{"pHyperspaceSweepNoiseScales"};
  VectorParamValueB noiseOffsets{"pHyperspaceSweepNoiseOffsets"};
  VectorParamValueB glowColour{"pHyperspaceSweepGlowColour"};
  FloatParamValue horizonFalloff{"pHyperspaceSweepHorizonFalloff"};
  FloatParamValue edgesScale{"pHyperspaceSweepEdgesScale"};
  FloatParamValue edgesFalloff{"pHyperspaceSweepEdgesFalloff"};

 private:
  bool full_;
  std::atomic<int32_t> uses_{0};
};

class HyperspaceSweepEffectActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "HyperspaceSweepEffectActivity";
  static constexpr uint32_t kClassKey = 0x12f71d17u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kRigsNotReady = "Kinematic rigs are not ready";

  HyperspaceSweepEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HyperspaceSweepEffectActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The list passes (true leaves the list).
  bool Apply(float dt);
  bool Update(float dt);
  bool Remove(float dt);

  // x wrapped into [0, 2 pi): a value whose turns exceed 2^23 (or that is
  // not a number) becomes 0.
  static float WrapAngle(float x);
  // (progress - start) / (1 - start) within [0, 1]; a start fraction of 1
  // or more makes a step past it, and a progress that is not a number is 0.
  static float SweepProgress(float progress, float start);

  const HyperspaceSweepParams& ModelParams() const { return modelParams_; }
  const HyperspaceSweepParams& FlareParams() const { return flareParams_; }
  bool Applied() const { return applied_; }
  size_t RigsHolding() const { return holders_.size(); }

 private:
  static const UpdatePassInvoker& ApplyPass();
  static const UpdatePassInvoker& UpdatePassKey();
  static const UpdatePassInvoker& RemovePass();
  const char* RecordFault() const;
  void CollectRigs(GameObject* object);

  IKinematicRig* rig_ = nullptr;
  const ILocation* location_ = nullptr;
  const IJumpEffectState* jump_ = nullptr;
  ILensFlareRenderer* flares_ = nullptr;
  HyperspaceSweepParams modelParams_{true};
  HyperspaceSweepParams flareParams_{false};
  float noiseOffsets_[3] = {};
  bool applied_ = false;
  bool flaresHold_ = false;
  // The objects whose rigs hold the model's source.
  std::vector<GameObjectHandle> holders_;
  UpdateSlot applySlot_;
  UpdateSlot updateSlot_;
  UpdateSlot removeSlot_;
};
