#include "galaxy/bodyrender/ring_cell_rocks.h"

#include <algorithm>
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

namespace ring_cell_rocks_detail {

// The spin angle as SpinRotation takes it, without the division:
// fmod(clock, period) / period is the fraction of the turns made by
// `clock`, with the sign of the clock.
float SpinAngle(float rate, double clock) {
  constexpr double kTwoPi = 6.283185307179586;
  if (!(std::fabs(rate) > RingCellRocks::kStillRate)) return 0.0f;
  const double turns = clock * (static_cast<double>(rate) * static_cast<double>(0.016666668f));
  // Past 2^52 every double is whole; infinities and NaNs stay what they are.
  const double whole = std::fabs(turns) < 4.5e15 ? static_cast<double>(static_cast<int64_t>(turns)) : turns;
  return static_cast<float>((turns - whole - 0.5) * kTwoPi);
}

// SpinAngle of four rates, two lanes of doubles at a time; turns past
// the 32-bit range (and clocks that are not finite) go one by one.
oVector4 SpinAngles(oVector4 rates, double clock) {
  constexpr double kTwoPi = 6.283185307179586;
  const __m128d perSecond = _mm_set1_pd(static_cast<double>(0.016666668f));
  const __m128d at = _mm_set1_pd(clock);
  const __m128d limit = _mm_set1_pd(2147483647.0);
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128d halves[2] = {_mm_cvtps_pd(rates.v), _mm_cvtps_pd(_mm_movehl_ps(rates.v, rates.v))};
  __m128 angles[2];
  for (int h = 0; h < 2; ++h) {
    const __m128d turns = _mm_mul_pd(at, _mm_mul_pd(halves[h], perSecond));
    if (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(turns, absMask), limit)) != 3) {
      alignas(16) float one[4];
      _mm_store_ps(one, rates.v);
      return oVector4(SpinAngle(one[0], clock), SpinAngle(one[1], clock), SpinAngle(one[2], clock),
                      SpinAngle(one[3], clock));
    }
    const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(turns));
    const __m128d angle = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(turns, whole), _mm_set1_pd(0.5)), _mm_set1_pd(kTwoPi));
    angles[h] = _mm_cvtpd_ps(angle);
  }
  const oVector4 turning = CmpGt4(Abs4(rates), oVector4::Splat(RingCellRocks::kStillRate));
  return And(turning, oVector4(_mm_movelh_ps(angles[0], angles[1])));
}

// v / |v| of the x, y, z lanes of four vectors, one a lane; a vector whose
// result is not finite becomes (0, 0, 1), as Normalise3 gives.
void NormaliseLanes(oVector4& x, oVector4& y, oVector4& z) {
  const oVector4 inverse = Reciprocal4(Sqrt4(x * x + y * y + z * z));
  const oVector4 nx = x * inverse, ny = y * inverse, nz = z * inverse;
  const oVector4 bad = Or(Or(NotFiniteMask4(nx), NotFiniteMask4(ny)), NotFiniteMask4(nz));
  x = AndNot(bad, nx);
  y = AndNot(bad, ny);
  z = Select(bad, oVector4::Splat(1.0f), nz);
}

// Four rocks' SpinRotation at once, a rock a lane: the identity turned
// about the axis (Rodrigues' rows, as oMatrix33::RotateAboutAxis forms
// them), then the same re-orthonormalisation.
void SpinFour(const oVector4 spins[4], double clock, oMatrix33 out[4]) {
  oVector4 ax = spins[0], ay = spins[1], az = spins[2], rates = spins[3];
  _MM_TRANSPOSE4_PS(ax.v, ay.v, az.v, rates.v);
  oVector4 c;
  const oVector4 s = SinCos4(SpinAngles(rates, clock), &c);
  const oVector4 one = oVector4::Splat(1.0f), zero = oVector4::Zero();
  const oVector4 axis[3] = {ax, ay, az};
  oVector4 r[3][3];
  for (int i = 0; i < 3; ++i) {
    const oVector4 m[3] = {axis[i] * ax, axis[i] * ay, axis[i] * az};
    const oVector4 d[3] = {(i == 0 ? one : zero) - m[0], (i == 1 ? one : zero) - m[1], (i == 2 ? one : zero) - m[2]};
    const oVector4 cross[3] = {ay * d[2] - az * d[1], az * d[0] - ax * d[2], ax * d[1] - ay * d[0]};
    for (int j = 0; j < 3; ++j) r[i][j] = m[j] + d[j] * c + cross[j] * s;
  }
  oVector4 z[3] = {r[2][0], r[2][1], r[2][2]};
  NormaliseLanes(z[0], z[1], z[2]);
  oVector4 x[3] = {r[1][1] * r[2][2] - r[1][2] * r[2][1], r[1][2] * r[2][0] - r[1][0] * r[2][2],
                   r[1][0] * r[2][1] - r[1][1] * r[2][0]};
  NormaliseLanes(x[0], x[1], x[2]);
  oVector4 y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  oVector4 w0 = zero, w1 = zero, w2 = zero;
  _MM_TRANSPOSE4_PS(x[0].v, x[1].v, x[2].v, w0.v);
  _MM_TRANSPOSE4_PS(y[0].v, y[1].v, y[2].v, w1.v);
  _MM_TRANSPOSE4_PS(z[0].v, z[1].v, z[2].v, w2.v);
  const oVector4 xs[4] = {x[0], x[1], x[2], w0}, ys[4] = {y[0], y[1], y[2], w1}, zs[4] = {z[0], z[1], z[2], w2};
  for (int k = 0; k < 4; ++k) out[k] = {{xs[k], ys[k], zs[k]}};
}

}  // namespace ring_cell_rocks_detail

void RingCellRocks::SpinRotations(const oVector4* spins, size_t count, double clock, oMatrix33* out) {
  for (size_t first = 0; first < count; first += 4) {
    const size_t lanes = std::min<size_t>(4, count - first);
    oVector4 four[4];
    for (size_t k = 0; k < 4; ++k) four[k] = k < lanes ? spins[first + k] : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    oMatrix33 turned[4];
    ring_cell_rocks_detail::SpinFour(four, clock, turned);
    for (size_t k = 0; k < lanes; ++k) out[first + k] = turned[k];
  }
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

float RingCellRocks::CameraDistance(oVector4 camera, oVector4 centre, oVector4 halfExtents, const oVector4 axes[3]) {
  const float to[3] = {camera.x() - centre.x(), camera.y() - centre.y(), camera.z() - centre.z()};
  const float half[3] = {halfExtents.x(), halfExtents.y(), halfExtents.z()};
  float d[3];
  for (int i = 0; i < 3; ++i) {
    const float along = to[0] * axes[i].x() + to[1] * axes[i].y() + to[2] * axes[i].z();
    d[i] = std::fabs(along) - half[i];
  }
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
  SetFog(made);
  return true;
}

void RingCellRocks::SetFog(IRingCellFog* fog) {
  if (fog_ == fog) return;
  if (fog_ != nullptr) fog_->Release();
  fog_ = fog;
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
  // The rocks turn four at a time.
  const size_t count = rocks_.size();
  for (size_t first = 0; first < count; first += 4) {
    const size_t lanes = std::min<size_t>(4, count - first);
    oVector4 spins[4];
    for (size_t k = 0; k < 4; ++k) spins[k] = k < lanes ? rocks_[first + k].Spin() : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    oMatrix33 turned[4];
    ring_cell_rocks_detail::SpinFour(spins, clockValue_, turned);
    for (size_t k = 0; k < lanes; ++k) {
      CellRock& rock = rocks_[first + k];
      oMatrix44& transform = rock.Transform();
      for (int i = 0; i < 3; ++i) transform.rows[i] = turned[k].rows[i];
      if (rock.ModelEntryIndex() < entries_.size()) {
        CellModelEntry& entry = entries_[rock.ModelEntryIndex()];
        entry.transforms.push_back(transform);
        entry.alpha = t >= kAlphaSnap ? 1.0f : t;
      }
    }
  }
  if (count != 0) fade_ = t;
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
