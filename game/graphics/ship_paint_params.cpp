/*
 * Turns queued livery requests into material parameters, with paint and decals each going through
 * a queue, a load wait and an optional transition. Queueing stores the request and raises
 * updateNeeded_; Update then does the work and raises the flag again while some remains. A
 * transition shows the new look through a second parameter source, copies it into the first when
 * finished and detaches the second. Each queue has its own lock.
 */
#include "game/graphics/ship_paint_params.h"

#include <algorithm>

#include "engine/objects/readiness_reporter.h"
#include "game/items/item_load_waits.h"

ShipPaintParams::ShipPaintParams(const IItemDatabase* items, ShipPaintResources* resources)
    : items_(items), resources_(resources) {}

void ShipPaintParams::QueuePaintJob(const oStringA& name, const oStringA& secondName, uint8_t mode) {
  ItemHandle item = items_ != nullptr ? items_->FindItem(name.Text()) : ItemHandle();
  {
    std::lock_guard<std::recursive_mutex> hold(jobLock_);
    queued_.Clear();
    queued_.secondName = secondName;
    queued_.name = name;
    // An unknown name is still stored, but with no item or data, so the requested name can be read
    // back.
    if (!item.IsEmpty()) {
      queued_.data = item.GetDataRef();
      queued_.item = item;
    }
    updateNeeded_ = 1;
  }
  paintJobQueued_ = 1;
  paintMode_ = mode;
}

void ShipPaintParams::QueueDecal(uint32_t slot, const oStringA& name, const oStringA& secondName, uint8_t blendMode,
                                 uint8_t value) {
  if (slot >= kDecalSlots) return;
  ItemHandle item = items_ != nullptr ? items_->FindItem(secondName.Text()) : ItemHandle();
  std::lock_guard<std::recursive_mutex> hold(decalLock_);
  Job& queued = queuedDecals_[slot];
  queued.Clear();
  // Cleared before the item is checked, so an unknown item leaves the slot unqueued while its
  // names stay readable.
  decalQueued_[slot] = 0;
  queued.name = name;
  queued.secondName = secondName;
  if (item.IsEmpty()) return;
  queued.data = item.GetDataRef();
  queued.item = item;
  decalQueued_[slot] = 1;
  // The blend mode and value are shared by all slots, so the last decal queued decides them for
  // the whole set.
  decalBlendMode_ = blendMode;
  decalBlendValue_ = value;
  decalsQueued_ = 1;
  updateNeeded_ = 1;
}

oStringA ShipPaintParams::RequestedJobName() {
  std::lock_guard<std::recursive_mutex> hold(jobLock_);
  return queued_.name;
}

oStringA ShipPaintParams::RequestedDecalName(uint32_t slot) {
  if (slot >= kDecalSlots) return oStringA();
  std::lock_guard<std::recursive_mutex> hold(decalLock_);
  return queuedDecals_[slot].secondName;
}

void ShipPaintParams::Update(float seconds) {
  if (updateNeeded_ == 0) return;
  // Lowered first; each branch below that still has work raises it again.
  updateNeeded_ = 0;
  if (transitionRunning_ != 0) {
    StepTransition(seconds);
    updateNeeded_ = transitionRunning_;
  }
  // A job queued during a sweep waits for its end, then may start in the same update that finished
  // the sweep.
  if (paintJobQueued_ != 0 && transitionRunning_ == 0) {
    bool loaded;
    {
      std::lock_guard<std::recursive_mutex> hold(jobLock_);
      loaded = queued_.data.IsLoaded();
    }
    if (!loaded) {
      updateNeeded_ = 1;
    } else {
      ApplyPaintJob(paintMode_);
      paintJobQueued_ = 0;
      if (paintMode_ == 0) updateNeeded_ = 1;
    }
  }
  if (decalsQueued_ != 0) {
    if (decalBlendRunning_ != 0) {
      StepDecalBlend(seconds);
      updateNeeded_ = 1;
      // Returning here keeps the blend from being stepped twice in one update and newly queued
      // decals from being applied while it runs.
      return;
    }
    if (ApplyDecals(decalBlendMode_)) {
      decalsQueued_ = 0;
      if (decalBlendMode_ == 0) updateNeeded_ = 1;
    } else {
      updateNeeded_ = 1;
    }
  }
  if (decalBlendRunning_ != 0) {
    StepDecalBlend(seconds);
    updateNeeded_ = 1;
  }
}

bool ShipPaintParams::BecomeReady(ReadinessReporter& reporter) {
  {
    std::lock_guard<std::recursive_mutex> hold(jobLock_);
    // Only the paint job holds readiness back; decals still loading are picked up later by Update.
    if (paintJobQueued_ != 0 && !queued_.data.IsLoaded()) {
      return AppendItemDataWait(&reporter, queued_.item, queued_.data);
    }
  }
  o3dTexture* fallback = resources_ != nullptr ? resources_->DefaultTexture() : nullptr;
  for (uint32_t slot = 0; slot < kDecalSlots; ++slot) {
    decals_.Clear(slot, fallback);
    decalBlend_.Clear(slot, fallback);
  }
  paint_.ColourTexture().Change(fallback);
  AttachSource(&paint_);
  AttachSource(&decals_);
  return true;
}

void ShipPaintParams::ApplyPaintJob(uint8_t mode) {
  PaintJobDefinition job;
  Job taken;
  {
    std::lock_guard<std::recursive_mutex> hold(jobLock_);
    // Copied under the lock so that the definition and its textures are read without holding up a
    // thread that queues another job.
    taken = queued_;
  }
  if (resources_ == nullptr || !resources_->ReadPaintJob(taken.data, &job)) return;
  o3dTexture* fallback = resources_->DefaultTexture();
  if (mode == 0) {
    paint_.Apply(job, resources_, fallback);
    current_ = taken;
    return;
  }
  paintBlend_.Apply(job, resources_, fallback);
  pending_ = taken;
  pendingDefinition_ = job;
  // The sweep runs from minus to plus the extent: with extent 10 and speed 5 it goes from -10 to
  // 10 in four seconds.
  sweep_ = -SweepExtent();
  // A step of no time sets the plane for this sweep before the second layer is attached.
  StepTransition(0.0f);
  AttachSource(&paintBlend_);
  transitionRunning_ = 1;
  updateNeeded_ = 1;
}

void ShipPaintParams::StepTransition(float seconds) {
  // Tested before advancing, so the sweep ends on the step after it passed the extent. The first
  // layer takes the new paint before the second is detached, so the old paint does not show
  // between.
  if (SweepExtent() < sweep_) {
    paint_.Apply(pendingDefinition_, resources_, resources_ != nullptr ? resources_->DefaultTexture() : nullptr);
    DetachSource(&paintBlend_);
    current_ = pending_;
    pending_.Clear();
    transitionRunning_ = 0;
    return;
  }
  sweep_ += SweepSpeed() * seconds;
  const MaterialParamVector d = LocalSweepDirection();
  const ShipPaintTransform t = Transform();
  float n[3];
  // Turns the local direction by the ship's rows. Adding the origin's distance along it makes the
  // plane follow the ship: direction (0,0,1), identity rows, origin (0,0,100) and sweep -10 give a
  // plane distance of 90.
  for (int k = 0; k < 3; ++k) n[k] = d.v[0] * t.rows[0][k] + d.v[1] * t.rows[1][k] + d.v[2] * t.rows[2][k];
  const float offset = t.origin[0] * n[0] + t.origin[1] * n[1] + t.origin[2] * n[2];
  paintBlend_.BlendPlane().Change(MaterialParamVector{{n[0], n[1], n[2], sweep_ + offset}});
}

// Fills one whole decal set from the queue, clearing slots with nothing queued. The queued flags
// are left set, which lets the end of a blend call this again to fill set 0 with the same decals.
bool ShipPaintParams::ApplyDecals(uint8_t mode) {
  DecalSlotParams& target = mode == 0 ? static_cast<DecalSlotParams&>(decals_) : decalBlend_;
  o3dTexture* fallback = resources_ != nullptr ? resources_->DefaultTexture() : nullptr;
  bool done = true;
  std::lock_guard<std::recursive_mutex> hold(decalLock_);
  for (uint32_t slot = 0; slot < kDecalSlots; ++slot) {
    if (decalQueued_[slot] == 0) {
      target.Clear(slot, fallback);
      continue;
    }
    if (!queuedDecals_[slot].data.IsLoaded()) {
      // The slot keeps what it had, the loaded ones are still applied, and the false result makes
      // Update repeat the pass.
      done = false;
      continue;
    }
    DecalDefinition decal;
    if (resources_ != nullptr && resources_->ReadDecal(queuedDecals_[slot].data, &decal)) {
      target.Apply(slot, decal, resources_, fallback);
    } else {
      target.Clear(slot, fallback);
    }
    // Passes repeat while data loads, so the flag keeps the set from being attached more than
    // once.
    if (mode != 0 && decalBlendAttached_ == 0) {
      AttachSource(&decalBlend_);
      decalBlendAttached_ = 1;
    }
  }
  if (mode != 0 && done) {
    decalBlendRunning_ = 1;
  }
  return done;
}

void ShipPaintParams::StepDecalBlend(float seconds) {
  const float duration = DecalBlendDuration();
  decalElapsed_ += seconds;
  // With a duration of 2, an elapsed 0.5 gives 0.25; a duration of zero gives 1 at once instead of
  // dividing by it.
  const float factor = duration > 0.0f ? std::clamp(decalElapsed_ / duration, 0.0f, 1.0f) : 1.0f;
  decalBlend_.BlendFactor().Change(factor);
  decalBlend_.BlendDistanceFields().Change(decalBlendValue_);
  if (decalElapsed_ <= duration) return;
  // Set 0 receives the decals before the blend set is detached, so they stay on the ship
  // throughout.
  ApplyDecals(0);
  if (decalBlendAttached_ != 0) {
    DetachSource(&decalBlend_);
    decalBlendAttached_ = 0;
  }
  // Reset so that the next blend starts from zero.
  decalElapsed_ = 0.0f;
  decalBlendRunning_ = 0;
}
