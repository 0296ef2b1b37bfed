#include "galaxy/bodyrender/ring_cell_rocks.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/models/model_instance.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/world.h"

#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "src/core/maths/scalar_functions.h"

namespace ring_cell_rocks_detail {

// A uniform value in [-1, 1) from the cell's generator.
float SignedUnit(MersenneTwister* generator) { return generator->NextFloat() * 2.0f - 1.0f; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

std::atomic<uint8_t> gBodyTransfer{0};

// Radians a second of a rate in turns a minute.
constexpr float kTurnsPerMinuteToRadians = 6.2831855f / 60.0f;

bool SameRow(oVector4 a, oVector4 b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

bool SameRotation(const oMatrix44& a, const oMatrix44& b) {
  return SameRow(a.rows[0], b.rows[0]) && SameRow(a.rows[1], b.rows[1]) && SameRow(a.rows[2], b.rows[2]);
}

bool SameTransform(const oMatrix44& a, const oMatrix44& b) {
  return SameRotation(a, b) && SameRow(a.translation, b.translation);
}

// The holder's model instance at the rock's transform, its bodies disabled;
// the first body goes to the rock's place and becomes the rock's body, its
// world box the rock's box.
void MakeRockInstance(CellRock& rock, const RingRockModel& holder) {
  rock.SetModelRecord(&holder);
  omModelInstance* instance = holder.MakeInstance(rock.Transform());
  if (instance == nullptr) return;
  rock.SetModelInstance(instance);
  for (uint32_t b = 0; b < instance->BodyCount(); ++b) {
    if (auto* body = static_cast<oPhysics::Body*>(instance->Body(b)); body != nullptr) body->SetEnabled(false);
  }
  auto* first = static_cast<oPhysics::Body*>(instance->Body(0));
  if (first == nullptr) return;
  if (!SameTransform(first->transform, rock.Transform())) {
    for (int r = 0; r < 3; ++r) first->transform.rows[r] = rock.Transform().rows[r];
    first->transform.translation = rock.Transform().translation;
  }
  first->GetMotionState();
  rock.SetBody(first);
  const oAabb& box = first->GetWorldBounds();
  rock.BoundsMin() = box.min;
  rock.BoundsMax() = box.max;
}

// Holds the world's lock and the transfer flag for one walk over the rocks.
class TransferScope {
 public:
  explicit TransferScope(oPhysics::World* world) : world_(world) {
    world_->WorldLock().LockExclusive();
    gBodyTransfer.store(1, std::memory_order_release);
  }
  ~TransferScope() {
    gBodyTransfer.store(0, std::memory_order_release);
    world_->WorldLock().UnlockExclusive();
  }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

 private:
  oPhysics::World* world_;
};

}  // namespace ring_cell_rocks_detail

uint32_t RingCellSeed(const double centre[3]) {
  uint32_t c[3];
  for (int i = 0; i < 3; ++i) {
    // A centre outside the 32-bit range (or not a number) truncates to the
    // processor's indefinite integer, 0x80000000, as the conversion does.
    const double t = std::trunc(centre[i]);
    const int64_t whole = t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<int64_t>(t) : INT32_MIN;
    c[i] = static_cast<uint32_t>(whole) + 6000u;
  }
  return (c[0] * 73856093u) ^ (c[1] * 19349663u) ^ (c[2] * 83492791u);
}

RingCellRocks::RingCellRocks(uint32_t seed, bool visibleNow)
    : seed_(seed),
      fogTime_(visibleNow ? kFogFadeInTime : 0.0f),
      fogReached_(visibleNow ? 1 : 0),
      rockTime_(visibleNow ? kRockFadeTime : 0.0f) {
  generator_.Seed(seed_);
}

void RingCellRocks::SetModelEntries(std::vector<CellModelEntry> entries) {
  entries_ = std::move(entries);
  for (CellModelEntry& e : entries_) {
    e.transforms.clear();
    e.alpha = 0.0f;
    e.lod = 0;
  }
}

RockSpin RingCellRocks::SpinFrom(oVector4 rawAxis, float u, float maxRate, float spread) {
  RockSpin spin;
  spin.axis = Normalise3(oVector4(rawAxis.x(), rawAxis.y(), rawAxis.z(), 0.0f));
  if (spread == 0.0f) {
    spin.rate = maxRate;
  } else {
    const float step = maxRate / spread;
    spin.rate = maxRate - step + u * step;
  }
  if (spin.rate < 0.0f) spin.rate = 0.0f;
  return spin;
}

void RingCellRocks::PlaceRock(uint32_t entry, const std::vector<oVector4>& positions, const MineralTable& minerals,
                              const oMatrix44& renderFrame, KissRandom* kiss) {
  if (entry >= entries_.size()) return;
  const CellModelEntry& model = entries_[entry];
  for (const oVector4& position : positions) {
    rocks_.emplace_back();
    CellRock& rock = rocks_.back();
    rock.SetModelEntryIndex(entry);

    generator_.Next();
    minerals.MakePair(static_cast<int32_t>(kiss->Next()), &rock.Minerals());

    const float heading = ring_cell_rocks_detail::SignedUnit(&generator_);
    const float pitch = ring_cell_rocks_detail::SignedUnit(&generator_);
    const float roll = ring_cell_rocks_detail::SignedUnit(&generator_);
    oRotationTranslation rt;
    rt.rotation = oQuaternion::FromEuler(oVector4(heading, pitch, roll, 0.0f));
    rt.translation = oVector4::Zero();
    const oMatrix44 local = oMatrix44::FromQuaternionTranslation(rt);

    oMatrix44& t = rock.Transform();
    for (int r = 0; r < 3; ++r) {
      const oVector4 row =
          renderFrame.TransformVector4(oVector4(local.rows[r].x(), local.rows[r].y(), local.rows[r].z(), 0.0f));
      t.rows[r] = oVector4(row.x(), row.y(), row.z(), 0.0f);
    }
    const oVector4 placed = renderFrame.TransformPoint(position);
    t.translation = oVector4(placed.x(), placed.y(), placed.z(), 1.0f);

    const oVector4 rawAxis = RandomVector3Range(oVector4::Splat(-1.0f), oVector4::Splat(1.0f));
    const float u = RandomScalarRange(oVector4::Zero(), oVector4::Splat(1.0f)).x();
    if (model.holder != nullptr) ring_cell_rocks_detail::MakeRockInstance(rock, *model.holder);
    const RockSpin spin = SpinFrom(rawAxis, u, model.maxSpinRate, model.spinSpread);
    rock.Spin() = oVector4(spin.axis.x(), spin.axis.y(), spin.axis.z(), spin.rate);
    if (oPhysics::Body* body = rock.Body(); body != nullptr && body->IsRigid()) {
      static_cast<oPhysics::RigidBody*>(body)->angularVelocity =
          spin.axis * (spin.rate * ring_cell_rocks_detail::kTurnsPerMinuteToRadians);
    }
  }
}

void RingCellRocks::PlaceRockGroup(const oVector4& sizeClass, const std::vector<oVector4>& positions,
                                   const MineralTable& minerals, const oMatrix44& renderFrame, KissRandom* kiss) {
  const float lane = sizeClass.y();
  // A lane that is not a whole number in range names no entry.
  const uint32_t entry = lane >= 0.0f && lane < 4294967040.0f ? static_cast<uint32_t>(lane) : UINT32_MAX;
  const size_t first = rocks_.size();
  PlaceRock(entry, positions, minerals, renderFrame, kiss);
  const float r = sizeClass.x();
  for (size_t i = first; i < rocks_.size(); ++i) {
    if (rocks_[i].Body() != nullptr) continue;
    const oVector4 at = rocks_[i].Transform().translation;
    rocks_[i].BoundsMin() = oVector4(at.x() - r, at.y() - r, at.z() - r, 0.0f);
    rocks_[i].BoundsMax() = oVector4(at.x() + r, at.y() + r, at.z() + r, 0.0f);
  }
}

uint32_t RingCellRocks::IndexRocks(LooseOctree* tree) {
  UnindexRocks();
  if (tree == nullptr) return 0;
  items_.clear();
  items_.reserve(rocks_.size());
  for (CellRock& rock : rocks_) {
    if (!rock.HasBounds()) continue;
    RockSceneItem& item = items_.emplace_back();
    item.minimum = rock.BoundsMin();
    item.maximum = rock.BoundsMax();
    const oVector4 extent = item.maximum - item.minimum;
    item.size = std::fmax(extent.x(), std::fmax(extent.y(), extent.z()));
    item.rock = &rock;
  }
  uint32_t indexed = 0;
  tree->Lock().LockExclusive();
  for (RockSceneItem& item : items_) {
    if (tree->InsertBox(&item) != nullptr) ++indexed;
  }
  tree->Lock().UnlockExclusive();
  indexTree_ = tree;
  return indexed;
}

void RingCellRocks::UnindexRocks() {
  if (indexTree_ == nullptr) return;
  indexTree_->Lock().LockExclusive();
  for (RockSceneItem& item : items_) {
    if (item.IsLinked()) indexTree_->Remove(&item);
  }
  indexTree_->Lock().UnlockExclusive();
  items_.clear();
  indexTree_ = nullptr;
}

oMatrix33 RingCellRocks::SpinRotation(oVector4 axis, float rate, double clock) {
  constexpr double kTwoPi = 6.283185307179586;
  oMatrix33 r = oMatrix33::Identity();
  float angle = 0.0f;
  if (std::fabs(rate) > kStillRate) {
    const double period = 1.0 / (static_cast<double>(rate) * static_cast<double>(0.016666668f));
    angle = static_cast<float>((std::fmod(clock, period) / period - 0.5) * kTwoPi);
  }
  r.RotateAboutAxis(oVector4(axis.x(), axis.y(), axis.z(), 0.0f), angle);
  oMatrix33 out;
  out.rows[2] = Normalise3(r.rows[2]);
  out.rows[0] = Normalise3(Cross3(r.rows[1], r.rows[2]));
  out.rows[1] = Cross3(out.rows[2], out.rows[0]);
  for (oVector4& row : out.rows) row = oVector4(row.x(), row.y(), row.z(), 0.0f);
  return out;
}

RingCellFogValues RingCellRocks::FogFor(const RingCellView& view, oVector4 firstRock, float fadeIn) {
  const float e = view.signedDistance;
  const float f = view.cellSize;
  const float g = ring_cell_rocks_detail::Clamp01((std::fabs(e) - f) / (4.0f * f - f));
  const float lift = e > 0.0f ? g * f : -g * f;
  RingCellFogValues fog;
  fog.position = oVector4(firstRock.x(), firstRock.y() + lift, firstRock.z(), firstRock.w());
  fog.size = view.fogNearSize + g * (view.fogFarSize - view.fogNearSize);
  const float alpha = static_cast<float>((view.colour >> 24) & 0xFF) / 255.0f * fadeIn;
  fog.colour = oVector4(
      static_cast<float>((view.colour >> 16) & 0xFF) / 255.0f, static_cast<float>((view.colour >> 8) & 0xFF) / 255.0f,
      static_cast<float>(view.colour & 0xFF) / 255.0f, alpha > kFogAlphaFloor ? alpha : kFogAlphaFloor);
  return fog;
}

float RingCellRocks::CameraDistance(oVector4 camera, oVector4 centre, oVector4 halfExtents) {
  const float d[3] = {std::fabs(camera.x() - centre.x()) - halfExtents.x(),
                      std::fabs(camera.y() - centre.y()) - halfExtents.y(),
                      std::fabs(camera.z() - centre.z()) - halfExtents.z()};
  float sum = 0.0f;
  for (float v : d) sum += v > 0.0f ? v * v : 0.0f;
  return std::sqrt(sum);
}

bool RingCellRocks::UpdateFog(const RingCellView& view, float cameraDistance, bool wanted, IRingCellFogMaker* maker) {
  if (maker == nullptr || (fog_ != nullptr && fog_->IsActive())) return false;
  if (!(cameraDistance < 0.01f) || !wanted || rocks_.empty()) return false;
  const RingCellFogValues values = FogFor(view, rocks_.front().Transform().translation, 1.0f);
  IRingCellFog* made = maker->MakeFog(rocks_.front().Transform().translation, view.fogNearSize, values.colour,
                                      IRingCellFogMaker::kCellDustFog);
  if (made == nullptr) return false;
  fog_ = made;
  return true;
}

void RingCellRocks::UpdateRocks(float dt, const RingCellClock& clock, const RingCellView& view) {
  // The fog ramp runs whether or not the cell has a fog volume, so that the
  // rocks of a cell without fog fade in too.
  float fogFade = 1.0f;
  if (fogReached_ == 0) {
    fogTime_ += dt;
    fogFade = fogTime_ / kFogFadeInTime;
    if (fogFade >= 1.0f) {
      fogFade = 1.0f;
      fogReached_ = 1;
    }
  }
  if (fog_ != nullptr && fog_->IsActive() && !rocks_.empty()) {
    const RingCellFogValues fog = FogFor(view, rocks_.front().Transform().translation, fogFade);
    fog_->SetPosition(fog.position);
    fog_->SetSize(fog.size);
    fog_->SetColour(fog.colour);
  }

  for (CellModelEntry& e : entries_) {
    e.transforms.clear();
    e.alpha = 0.0f;
  }
  if (fogReached_ != 0) rockTime_ += dt;

  if (!clock.frozen) {
    frozenClock_ = clock.now;
    if (!clock.paused) runningClock_ += dt;
    clockValue_ = runningClock_ + clock.now;
  } else {
    clockValue_ = frozenClock_;
  }

  const float ratio = rockTime_ / kRockFadeTime;
  const float t = ring_cell_rocks_detail::Clamp01(ratio);
  for (CellRock& rock : rocks_) {
    const oVector4 spin = rock.Spin();
    const oMatrix33 r = SpinRotation(spin, spin.w(), clockValue_);
    oMatrix44& transform = rock.Transform();
    for (int i = 0; i < 3; ++i) transform.rows[i] = r.rows[i];
    fade_ = t;
    if (rock.ModelEntryIndex() < entries_.size()) {
      CellModelEntry& entry = entries_[rock.ModelEntryIndex()];
      entry.transforms.push_back(transform);
      entry.alpha = t >= kAlphaSnap ? 1.0f : t;
    }
  }
}

void RingCellRocks::PrepareBodies() {
  for (CellRock& rock : rocks_) {
    oPhysics::Body* body = rock.Body();
    if (body == nullptr) continue;
    body->SetSleepAllowed(false);
    body->SetAwake(true);
    if (!body->IsRigid() || body->GetShape() == nullptr) continue;
    oPhysics::MassProperties mass;
    if (oPhysics::MassProperties::FromShape(&mass, *body->GetShape(), body->shapeLocal, 1.0f)) {
      static_cast<oPhysics::RigidBody*>(body)->SetMassProperties(mass);
    }
  }
}

void RingCellRocks::ShiftItems(const oMatrix44& shift) {
  if (indexTree_ != nullptr) indexTree_->Lock().LockExclusive();
  for (CellRock& rock : rocks_) {
    oMatrix44& t = rock.Transform();
    const oMatrix44 moved = TransformFrame(t, shift);
    for (int r = 0; r < 3; ++r) t.rows[r] = SetW(moved.rows[r], 0.0f);
    t.translation = SetW(moved.translation, 1.0f);
    if (rock.HasBounds()) {
      const oAabb box = oAabb{rock.BoundsMin(), rock.BoundsMax()}.Transform(shift);
      rock.BoundsMin() = box.min;
      rock.BoundsMax() = box.max;
    }
    if (oPhysics::Body* body = rock.Body();
        body != nullptr && !ring_cell_rocks_detail::SameTransform(body->transform, t)) {
      for (int r = 0; r < 3; ++r) body->transform.rows[r] = t.rows[r];
      body->transform.translation = t.translation;
      body->GetMotionState();
    }
  }
  for (RockSceneItem& item : items_) {
    item.minimum = item.rock->BoundsMin();
    item.maximum = item.rock->BoundsMax();
    if (indexTree_ != nullptr && item.IsLinked()) indexTree_->Relocate(&item);
  }
  if (indexTree_ != nullptr) indexTree_->Lock().UnlockExclusive();
}

void RingCellRocks::SyncBodies(float) {
  for (CellRock& rock : rocks_) {
    oPhysics::Body* body = rock.Body();
    if (body == nullptr || ring_cell_rocks_detail::SameRotation(body->transform, rock.Transform())) continue;
    for (int r = 0; r < 3; ++r) body->transform.rows[r] = rock.Transform().rows[r];
    body->GetMotionStateQuiet();
  }
}

void RingCellRocks::UpdateInstances(float) {
  instanceCount_ = 0;
  for (const CellRock& rock : rocks_) {
    const omModelInstance* instance = rock.GetModelInstance();
    if (instance == nullptr) continue;
    const float inverse = instance->InverseScale();
    const float scale = inverse != 0.0f && std::isfinite(inverse) ? 1.0f / inverse : 1.0f;
    if (instanceCount_ == instances_.size()) instances_.emplace_back();
    oMatrix44& record = instances_[instanceCount_++];
    for (int r = 0; r < 3; ++r) record.rows[r] = SetW(rock.Transform().rows[r] * scale, 0.0f);
    record.translation = SetW(rock.Transform().translation, 1.0f);
  }
}

void RingCellRocks::SetBodyTransform(oPhysics::Body* body, const oMatrix44& transform) {
  if (body == nullptr) return;
  if (body->GetWorld() != nullptr && body->IsRigid()) {
    static_cast<oPhysics::RigidBody*>(body)->SetKinematicTarget(transform);
    return;
  }
  body->flags &= ~oPhysics::kBodyTargetPending;
  if (ring_cell_rocks_detail::SameTransform(body->transform, transform)) return;
  for (int r = 0; r < 3; ++r) body->transform.rows[r] = transform.rows[r];
  body->transform.translation = SetW(transform.translation, 1.0f);
  body->GetMotionState();
}

uint32_t RingCellRocks::SyncNearbyBodies(LooseOctree* tree, oVector4 position) {
  if (tree == nullptr) return 0;
  uint32_t given = 0;
  tree->Lock().LockShared();
  OctreeQuery query(*tree, position, kNearbyRadius);
  while (OctreeItem* found = query.Next()) {
    const auto* item = static_cast<const SceneItem*>(static_cast<OctreeBoxItem*>(found));
    if (item->kind != SceneItem::kRock) continue;
    const CellRock* rock = static_cast<const RockSceneItem*>(item)->rock;
    if (rock == nullptr || rock->Body() == nullptr) continue;
    SetBodyTransform(rock->Body(), rock->Transform());
    ++given;
  }
  tree->Lock().UnlockShared();
  return given;
}

bool RingCellRocks::BodyTransferActive() {
  return ring_cell_rocks_detail::gBodyTransfer.load(std::memory_order_acquire) != 0;
}

void RingCellRocks::AddRockBodies(oPhysics::World* world) {
  if (world == nullptr) return;
  ring_cell_rocks_detail::TransferScope scope(world);
  for (CellRock& rock : rocks_) {
    oPhysics::Body* body = rock.Body();
    if (body != nullptr && body->GetWorld() == nullptr) world->AddBodies(&body, 1);
  }
}

void RingCellRocks::RemoveRockBodies(oPhysics::World* world) {
  if (world == nullptr) return;
  ring_cell_rocks_detail::TransferScope scope(world);
  for (CellRock& rock : rocks_) {
    oPhysics::Body* body = rock.Body();
    if (body != nullptr && body->GetWorld() == world) world->RemoveBodies(&body, 1);
  }
}

void RingCellRocks::MoveBodiesToPendingWorld() {
  oPhysics::World* target = pendingWorld_;
  if (target == nullptr) return;
  ring_cell_rocks_detail::gBodyTransfer.store(1, std::memory_order_release);
  for (CellRock& rock : rocks_) {
    oPhysics::Body* body = rock.Body();
    if (body == nullptr || body->GetWorld() == target) continue;
    if (oPhysics::World* from = body->GetWorld(); from != nullptr) {
      from->WorldLock().LockExclusive();
      from->RemoveBodies(&body, 1);
      from->WorldLock().UnlockExclusive();
    }
    target->WorldLock().LockExclusive();
    target->AddBodies(&body, 1);
    target->WorldLock().UnlockExclusive();
  }
  ring_cell_rocks_detail::gBodyTransfer.store(0, std::memory_order_release);
  pendingWorld_ = nullptr;
}
