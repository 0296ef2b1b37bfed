// ShipPaintParams: a ship's livery as its paint component keeps it. The
// component queues a paint job or a decal by item name; the change is made
// by the per-frame update once the item's data is loaded, at once or as a
// sweep of the second paint layer over the ship (paint), directly or as a
// blend of the second decal set over the first (decals).
//
// The embedding component supplies seven operations: attach and detach a
// parameter source on the ship's model, the sweep's extent, speed and local
// direction, the ship's transform and the decal blend's duration. What
// the item data holds (the paint job and decal definitions, the textures
// they name and the default texture) it answers through ShipPaintResources.
//
// Threads: QueuePaintJob and QueueDecal take the queue locks (re-entrant on
// their thread) and may run on any thread; Update, BecomeReady and the
// steps run on the owning component's thread.
// Bad input: a decal slot of 3 or more is ignored by QueueDecal.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/graphics/ship_paint_sources.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class ReadinessReporter;

// The paint component's view of the loaded item data.
class ShipPaintResources : public PaintTextureLookup {
 public:
  static constexpr const char* kInterfaceName = "ShipPaintResources";

  // The definition in a loaded unit; false when it holds none.
  virtual bool ReadPaintJob(const ItemDataRef& data, PaintJobDefinition* out) = 0;
  virtual bool ReadDecal(const ItemDataRef& data, DecalDefinition* out) = 0;
  virtual o3dTexture* DefaultTexture() = 0;

 protected:
  ~ShipPaintResources() = default;
};

// Three rotation rows and an origin.
struct ShipPaintTransform {
  float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float origin[3] = {};
};

class ShipPaintParams {
 public:
  static constexpr uint32_t kDecalSlots = DecalSlotParams::kSlots;

  ShipPaintParams(const IItemDatabase* items, ShipPaintResources* resources);
  virtual ~ShipPaintParams() = default;
  ShipPaintParams(const ShipPaintParams&) = delete;
  ShipPaintParams& operator=(const ShipPaintParams&) = delete;

  // Queues the paint job named `name`; mode 0 changes at once, any other
  // mode sweeps. A name the database does not know stays queued (with no
  // data) until another job is queued.
  void QueuePaintJob(const oStringA& name, const oStringA& secondName, uint8_t mode);
  // Queues the decal item `secondName` for the slot; blend mode 0 applies
  // directly, any other blends. A name the database does not know drops
  // the slot's queued decal and queues nothing.
  void QueueDecal(uint32_t slot, const oStringA& name, const oStringA& secondName, uint8_t blendMode, uint8_t value);
  // Once a frame.
  void Update(float seconds);
  // False (with the wait named) while a queued paint job's data is not
  // loaded; else starts the decals and the first layer's texture and
  // attaches the first paint layer and decal set 0.
  bool BecomeReady(ReadinessReporter& reporter);

  // The queued job into the first layer (mode 0) or as a sweep.
  void ApplyPaintJob(uint8_t mode);
  void StepTransition(float seconds);
  // The queued decals into set 0 (mode 0) or set 1; true when every queued
  // decal's data was loaded.
  bool ApplyDecals(uint8_t mode);
  void StepDecalBlend(float seconds);

  PaintKeyParams& Paint() { return paint_; }
  PaintKeyBlendParams& PaintBlend() { return paintBlend_; }
  DecalSlotParams& Decals() { return decals_; }
  DecalBlendParams& DecalBlend() { return decalBlend_; }
  bool UpdateNeeded() const { return updateNeeded_ != 0; }
  bool PaintJobQueued() const { return paintJobQueued_ != 0; }
  bool TransitionRunning() const { return transitionRunning_ != 0; }
  bool DecalsQueued() const { return decalsQueued_ != 0; }
  bool DecalBlendRunning() const { return decalBlendRunning_ != 0; }
  float SweepPosition() const { return sweep_; }
  const oStringA& CurrentJobName() const { return current_.name; }
  // The names last queued, applied or not (empty when none was): the
  // paint job, and a slot's decal item (empty for a slot of 3 or more).
  oStringA RequestedJobName();
  oStringA RequestedDecalName(uint32_t slot);

 protected:
  virtual void AttachSource(MaterialParameterSource* source) = 0;
  virtual void DetachSource(MaterialParameterSource* source) = 0;
  virtual float SweepExtent() const = 0;
  virtual float SweepSpeed() const = 0;
  virtual MaterialParamVector LocalSweepDirection() const = 0;
  virtual ShipPaintTransform Transform() const = 0;
  virtual float DecalBlendDuration() const = 0;

 private:
  struct Job {
    oStringA name;
    oStringA secondName;
    ItemHandle item;
    ItemDataRef data;
    void Clear() {
      name = oStringA();
      secondName = oStringA();
      item.Reset();
      data.Reset();
    }
  };

  const IItemDatabase* items_;
  ShipPaintResources* resources_;
  Job current_, pending_, queued_;
  PaintJobDefinition pendingDefinition_;
  std::recursive_mutex jobLock_;
  Job queuedDecals_[kDecalSlots];
  std::recursive_mutex decalLock_;
  PaintKeyParams paint_;
  PaintKeyBlendParams paintBlend_;
  DecalSlotParams decals_;
  DecalBlendParams decalBlend_;

  uint8_t paintJobQueued_ = 0;
  uint8_t transitionRunning_ = 0;
  uint8_t updateNeeded_ = 0;
  uint8_t paintMode_ = 0;
  uint8_t decalQueued_[kDecalSlots] = {};
  uint8_t decalsQueued_ = 0;
  uint8_t decalBlendMode_ = 0;
  uint8_t decalBlendValue_ = 0;
  uint8_t decalBlendRunning_ = 0;
  uint8_t decalBlendAttached_ = 0;
  float sweep_ = 0.0f;
  float decalElapsed_ = 0.0f;
};
