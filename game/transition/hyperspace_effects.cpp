/*
 * Moves the copied ship along an endless random tunnel and supplies the tunnel model with the data
 * it is drawn from. The path is a ring of random steps: MotionUpdate follows it, drops the points
 * passed and adds new ones, leaving the ship's place in t_, segment_ and frame_. RowUpdate reads
 * that state to sample the path into a texture and place the model, which Draw submits. Texture
 * and model are made in ReadinessPhase1 and released in ReadinessPhase3; motion starts on
 * activation, rows and drawing in OnSecondaryOn.
 */
#include "game/transition/hyperspace_effects.h"

#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/scene_effects.h"
#include "game/items/item_load_waits.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<HyperspaceEffects, &HyperspaceEffects::motionSlot_, float, &HyperspaceEffects::MotionUpdate>
    kMotionPass;
const UpdatePass<HyperspaceEffects, &HyperspaceEffects::rowSlot_, float, &HyperspaceEffects::RowUpdate> kRowPass;
const UpdatePass<HyperspaceEffects, &HyperspaceEffects::drawSlot_, const void*, &HyperspaceEffects::Draw>
    kTunnelDrawPass;

constexpr float kTwoPi = 6.2831855f;
// Three four-float texels a row.
constexpr uint32_t kTexelsPerRow = 3;
constexpr uint32_t kLockDiscard = 3;

bool Finite(float value) { return std::isfinite(value); }

}  // namespace

HyperspaceEffects::HyperspaceEffects(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  drawSlot_.hub = ServiceRef(InterfaceIdFor<SceneRenderSubmissionHub>());
  if (owner != nullptr) owner->ResolveInParents(drawSlot_.hub);
}

// Passes are unsubscribed first, so no update or draw can reach a model or texture being released.
// Each step does nothing if it was already done.
HyperspaceEffects::~HyperspaceEffects() {
  OnSecondaryOff();
  OnDeactivated();
  ReleaseModel();
  ReleaseTexture();
}

void HyperspaceEffects::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceShipPath>(registry, this, clearing);
  RegisterInterface<IHyperspaceTunnel>(registry, this, clearing);
}

// A refusal has two effects: the reason is kept for ReadinessPhase1 to report, and the path
// capacity is forced to 0 so that FillPath builds nothing. Only the first refusal found is kept.
void HyperspaceEffects::ReadData() {
  refusal_ = oStringA();
  if (Data() != nullptr && DataBytes() >= sizeof(HyperspaceEffectsData)) {
    std::memcpy(&data_, Data(), sizeof(data_));
  } else {
    refusal_.Format("HyperspaceEffects data: %u bytes, %u needed", Data() != nullptr ? DataBytes() : 0u,
                    static_cast<uint32_t>(sizeof(HyperspaceEffectsData)));
  }
  // Figures that are not numbers, or a path too long to keep, make no path
  // and no motion.
  const float figures[] = {data_.speed,       data_.rollMin,     data_.rollMax,    data_.zOffset,    data_.zScale,
                           data_.firstRow,    data_.span,        data_.stepLow[0], data_.stepLow[1], data_.stepLow[2],
                           data_.stepHigh[0], data_.stepHigh[1], data_.stepHigh[2]};
  for (float figure : figures) {
    if (!Finite(figure) && refusal_.IsEmpty()) {
      data_ = HyperspaceEffectsData();
      refusal_ = oStringA("HyperspaceEffects data: a figure is not a number");
    }
  }
  if (refusal_.IsEmpty() && data_.pathCapacity > kMaxPathCapacity) {
    refusal_.Format("HyperspaceEffects data: path capacity %u above %u", data_.pathCapacity, kMaxPathCapacity);
  } else if (refusal_.IsEmpty() && data_.pathCapacity == 0) {
    refusal_ = oStringA("HyperspaceEffects data: path capacity 0");
  }
  if (!refusal_.IsEmpty()) data_.pathCapacity = 0;
  data_.modelItem[sizeof(data_.modelItem) - 1] = 0;
  modelItem_ = oStringA(data_.modelItem);
  stepLow_ = oVector4(data_.stepLow[0], data_.stepLow[1], data_.stepLow[2], 0.0f);
  stepHigh_ = oVector4(data_.stepHigh[0], data_.stepHigh[1], data_.stepHigh[2], 0.0f);
}

void HyperspaceEffects::FillPath() {
  path_.reset();
  if (data_.pathCapacity == 0) return;
  path_ = std::make_unique<TunnelSpline>(data_.pathCapacity, 0);
  if (!path_->IsValid()) {
    path_.reset();
    return;
  }
  // A random walk: each point is the one before it plus a step inside the
  // box, from the first step on.
  oVector4* steps = path_->Steps();
  oVector4* points = path_->Points();
  oVector4 sum = oVector4::Zero();
  // With x steps of 1, 2 and 3 the points lie at 1, 3 and 6: each step is kept beside its running
  // sum, and the first point is already one step away from the origin.
  for (uint32_t i = 0; i < path_->Capacity(); ++i) {
    steps[i] = RandomVector3Range(stepLow_, stepHigh_);
    sum = sum + steps[i];
    points[i] = sum;
  }
  path_->ringOffset = 0;
  t_ = 0.0f;
  segment_ = path_->StartIndexAhead();
  frame_ = path_->EvaluateFrame(oVector4::FromScalar(t_), segment_);
}

// Needs a path; MotionUpdate calls it only with one. The offset turns within the ring (with
// capacity 8, 7 goes to 0), whereas firstIndex keeps counting up, so segment_ can stay an absolute
// index. ScrollAppend comes last, once offset, step and index are in place.
void HyperspaceEffects::ScrollOne() {
  path_->ringOffset = (path_->ringOffset + 1) % path_->Capacity();
  path_->NewestStep() = RandomVector3Range(stepLow_, stepHigh_);
  ++path_->firstIndex;
  path_->ScrollAppend();
}

void HyperspaceEffects::OnAttached() {
  ReadData();
  rollTimer_ = RandomFloatRange(data_.rollMin, data_.rollMax);
  FillPath();
  auto* params = LookupInterface<GenericParamTable>();
  if (params != nullptr) {
    // The table's own floats are kept by address, so a change made to the parameters elsewhere
    // shows up in the next update without another lookup. A null pointer counts as speed 1 and
    // roll 0 where it is read.
    shipSpeed_ = params->GetOrInsertFloat("ShipSpeedProp", 1.0f);
    shipRoll_ = params->GetOrInsertFloat("ShipRoll", 0.0f);
  }
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(roll_, kRollMachine);
  if (!modelItem_.IsEmpty()) {
    if (const auto* items = LookupInterface<IItemDatabase>()) {
      item_ = items->FindItem(modelItem_.Text());
      itemData_ = item_.GetDataRef();
    }
  }
}

bool HyperspaceEffects::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!refusal_.IsEmpty()) {
    reporter.AddReason(refusal_);
    return false;
  }
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  // Both makers return at once if their object exists, so asking again makes no second one. A
  // missing device or model service does not hold readiness back; row upload and drawing then do
  // nothing.
  MakeTexture();
  MakeModel();
  return true;
}

bool HyperspaceEffects::ReadinessPhase3(ReadinessReporter&) {
  // The model goes first because it reads shader_, which refers to the texture.
  ReleaseModel();
  ReleaseTexture();
  return true;
}

void HyperspaceEffects::MakeModel() {
  if (model_ != nullptr || item_.IsEmpty()) return;
  models_ = LookupInterface<IModelService>();
  if (models_ == nullptr) return;
  oStringA name;
  name.Format("%s:%s", modelItem_.Text(), IModelService::kModelTag);
  model_ = models_->CreateModelInstance(itemData_, name, nullptr);
  if (model_ != nullptr) model_->AddParameterSource(&shader_);
}

void HyperspaceEffects::ReleaseModel() {
  if (model_ != nullptr && models_ != nullptr) {
    model_->RemoveParameterSource(&shader_);
    models_->DestroyModelInstance(model_);
  }
  model_ = nullptr;
}

void HyperspaceEffects::MakeTexture() {
  if (texture_ != nullptr || data_.rowCount == 0) return;
  const auto* rendering = LookupInterface<IRenderingService>();
  o3dDevice* device = rendering != nullptr ? rendering->GetDevice() : nullptr;
  if (device == nullptr) return;
  texture_ = device->CreateTexture(o3dFormat_R32G32B32A32f_In32, kTexelsPerRow, data_.rowCount, 1, kO3dTextureCpuWrite,
                                   "HyperspaceTransforms");
  if (texture_ != nullptr) charge_.SetPerFormat(o3dFormat_R32G32B32A32f_In32, uint64_t{kTexelsPerRow} * data_.rowCount);
}

void HyperspaceEffects::WriteTexture() {
  if (texture_ == nullptr || rows_.size() != size_t{kTexelsPerRow} * texture_->Height()) return;
  o3dSurface* surface = texture_->GetSurface(0, 0);
  if (surface == nullptr) return;
  const o3dLockedRect locked = surface->Lock(nullptr, kLockDiscard);
  if (locked.bits != nullptr) {
    for (uint32_t row = 0; row < texture_->Height(); ++row) {
      // Rows are found by the locked pitch, which may exceed the 48 bytes that three texels of
      // four floats take.
      auto* texels = reinterpret_cast<float*>(static_cast<uint8_t*>(locked.bits) + size_t{row} * locked.pitch);
      for (uint32_t k = 0; k < kTexelsPerRow; ++k) {
        const oVector4& texel = rows_[row * kTexelsPerRow + k];
        texels[k * 4 + 0] = texel.x();
        texels[k * 4 + 1] = texel.y();
        texels[k * 4 + 2] = texel.z();
        texels[k * 4 + 3] = texel.w();
      }
    }
    surface->Unlock();
  }
  surface->Release();
}

void HyperspaceEffects::ReleaseTexture() {
  if (texture_ != nullptr) texture_->Release();
  texture_ = nullptr;
  charge_.Clear();
}

void HyperspaceEffects::OnActivated() {
  if (!motionSubscribed_) {
    motionSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(motionSlot_, kMotionPass) != nullptr;
  }
  if (const auto* transition = LookupInterface<IHyperspaceTransition>()) ship_ = transition->GetHyperspaceShip();
  ApplySpeed();
}

void HyperspaceEffects::OnSecondaryOn() {
  if (!rowsSubscribed_) rowsSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(rowSlot_, kRowPass) != nullptr;
  if (!drawSubscribed_) drawSubscribed_ = SubscriberSlot::SubscribeLocal(drawSlot_, kTunnelDrawPass) != nullptr;
}

void HyperspaceEffects::OnSecondaryOff() {
  if (rowsSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(rowSlot_, kRowPass);
  rowsSubscribed_ = false;
  if (drawSubscribed_) SubscriberSlot::UnsubscribeLocal(drawSlot_, kTunnelDrawPass);
  drawSubscribed_ = false;
}

bool HyperspaceEffects::Draw(const void* view) {
  if (model_ != nullptr) model_->Submit(const_cast<void*>(view));
  return false;
}

void HyperspaceEffects::OnDeactivated() {
  if (motionSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(motionSlot_, kMotionPass);
  motionSubscribed_ = false;
}

float HyperspaceEffects::Speed() const { return shipSpeed_ != nullptr ? *shipSpeed_ : 1.0f; }

void HyperspaceEffects::ApplySpeed() {
  auto* physics = ship_.GetInterfacePlain<IShipPhysics>();
  if (physics == nullptr) return;
  // The speed value is the data's plain figure, while the velocity is scaled by the ship
  // parameter: a speed of 200 with the parameter at 0.5 gives 200 here and 100 along the frame's
  // third row.
  physics->SetSpeedValue(oVector4(data_.speed, 0.0f, 0.0f, 0.0f));
  physics->SetLinearVelocity(frame_.rows[2] * (data_.speed * Speed()));
}

bool HyperspaceEffects::MotionUpdate(float dt) {
  auto* link = ship_.GetInterfacePlain<IHyperspaceShipLink>();
  // Returning true ends the subscription, so the flag is cleared first and OnDeactivated will not
  // unsubscribe again.
  if (link == nullptr) {
    motionSubscribed_ = false;
    return true;
  }
  rollTimer_ -= dt;
  // A roll starts when the timer falls below 0, and the timer is drawn anew only once the machine
  // reports RollStopped, so the pause is counted from the end of the roll, however long that took.
  if (rolling_) {
    if (std::strcmp(roll_.GetName(), "RollStopped") == 0) {
      rolling_ = false;
      rollTimer_ = RandomFloatRange(data_.rollMin, data_.rollMax);
      roll_.Invoke("Idle");
    }
  } else if (rollTimer_ < 0.0f) {
    rolling_ = true;
    roll_.Invoke("StartRoll");
  }

  if (path_ != nullptr) {
    // The follower lives for one step: built from the saved position with the current speed,
    // stepped, then read back. This has to precede ScrollOne, which drops points.
    TunnelFollower follower(Speed() * data_.speed, t_, path_.get(), true, segment_);
    const uint32_t passed = follower.Step(dt);
    t_ = follower.T();
    segment_ = follower.Index();
    frame_ = follower.Frame();
    // The path never ends: every point passed is dropped and a new one
    // walks on from the newest.
    for (uint32_t i = 0; i < passed; ++i) ScrollOne();
  }

  // The roll is in whole turns: 0.25 gives sine 1 and cosine 0, so the first row becomes the old
  // second and the second the negated old first. Only the ship gets the result; frame_ stays
  // unrolled, so the tunnel does not turn with it.
  const float angle = (shipRoll_ != nullptr ? *shipRoll_ : 0.0f) * kTwoPi;
  oVector4 cosine;
  const float sine = SinCosScalar(oVector4::FromScalar(angle), &cosine).x();
  const float c = cosine.x();
  oMatrix44 rolled = frame_;
  rolled.rows[0] = frame_.rows[0] * c + frame_.rows[1] * sine;
  rolled.rows[1] = frame_.rows[1] * c - frame_.rows[0] * sine;
  link->SetTransform(rolled);
  ApplySpeed();
  return false;
}

bool HyperspaceEffects::RowUpdate(float) {
  // The model's world: the ship's frame, its basis rows carrying the
  // instance's own scale.
  const float modelScale = model_ != nullptr ? model_->GetScale() : 1.0f;
  modelWorld_ = frame_;
  for (int k = 0; k < 3; ++k) modelWorld_.rows[k] = frame_.rows[k] * modelScale;
  modelWorld_.translation = oVector4(frame_.translation.x(), frame_.translation.y(), frame_.translation.z(), 1.0f);
  if (model_ != nullptr) model_->SetWorld(modelWorld_);
  const uint32_t count = data_.rowCount;
  rows_.assign(static_cast<size_t>(count) * 3, oVector4::Zero());
  if (path_ != nullptr && count > 0) {
    // Splits the start into a segment and a part from 0 to 1. With firstRow -1.25, t_ 0.5 and
    // segment_ 3, p is -0.75 and becomes 0.25 in segment 2. The signed index lets s drop below 0
    // before the row loop clamps it to the path's segments.
    float p = data_.firstRow + t_;
    int64_t s = segment_;
    while (p < 0.0f) {
      p += 1.0f;
      --s;
    }
    while (p > 1.0f) {
      p -= 1.0f;
      ++s;
    }
    const int64_t first = path_->firstIndex;
    const int64_t last = first + path_->SegmentCount() - 1;
    for (uint32_t row = 0; row < count; ++row) {
      const auto at = static_cast<uint32_t>(s < first ? first : (s > last ? last : s));
      const oMatrix44 frame = path_->EvaluateFrame(oVector4::FromScalar(p), at);
      for (uint32_t k = 0; k < 3; ++k) {
        rows_[row * 3 + k] = oVector4(frame.rows[k].x(), frame.rows[k].y(), frame.rows[k].z(), 1.0f);
      }
      // With span 2 and 4 rows the spacing is 0.5: 0.25 is followed by 0.75, then 1.25, which
      // becomes 0.25 in the next segment. One subtraction is enough only while the spacing is at
      // most 1.
      p += data_.span / static_cast<float>(count);
      if (p > 1.0f) {
        p -= 1.0f;
        ++s;
      }
    }
  }
  WriteTexture();
  shader_.texture.Set(texture_);
  // A zScale of 0 counts as 1 to avoid dividing by zero. With scale 4 and offset 2 the shader gets
  // 0.25 and 0.5.
  const float scale = data_.zScale != 0.0f ? data_.zScale : 1.0f;
  zScaleOffset_ = oVector4(1.0f / scale, data_.zOffset / scale, 0.0f, 0.0f);
  shader_.zScaleOffset.Set(MaterialParamVector{{zScaleOffset_.x(), zScaleOffset_.y(), 0.0f, 0.0f}});
  return false;
}

oMatrix44 HyperspaceEffects::SamplePath(float t, oMatrix44* out, bool fromOldest, uint32_t segment) const {
  oMatrix44 frame = oMatrix44::Identity();
  if (path_ != nullptr) {
    // The sum is made in 64 bits so it cannot wrap, then held to the last segment: with firstIndex
    // 10 and 5 segments the last is 14, and an offset of 9 from the oldest is cut from 19 to 14.
    const uint64_t last = uint64_t{path_->firstIndex} + path_->SegmentCount() - 1;
    uint64_t index = uint64_t{fromOldest ? path_->firstIndex : segment_} + segment;
    if (index > last) index = last;
    frame = path_->EvaluateFrame(oVector4::FromScalar(t), static_cast<uint32_t>(index));
  }
  if (out != nullptr) *out = frame;
  return frame;
}

oVector4 HyperspaceEffects::Distance(oVector4* out, const oMatrix44& transform) const {
  const oVector4 a = frame_.translation;
  const oVector4 b = transform.translation;
  const oVector4 d = a - b;
  // Only x is a distance; y, z and w are squared differences. For offsets of 3, 4 and 0 with equal
  // w the result is 5, 16, 0, 0.
  const oVector4 result(Length3f(d), d.y() * d.y(), d.z() * d.z(), (a.w() - b.w()) * (a.w() - b.w()));
  if (out != nullptr) *out = result;
  return result;
}

TunnelFollower HyperspaceEffects::CreateFollower(float speed, bool startAtFirst, uint32_t startOffset) {
  // Without a path the caller gets a default follower. Otherwise a random number from 0 to 1 goes
  // into the placement, so followers made with the same offset need not start at the same spot.
  if (path_ == nullptr) return TunnelFollower();
  return PlaceTunnelFollower(*path_, segment_, speed, startAtFirst, startOffset, RandomFloatRange(0.0f, 1.0f));
}

float HyperspaceEffects::GetDistanceToShip(const TunnelFollower& follower) const {
  return Length3f(frame_.translation - follower.Frame().translation);
}
