/*
 * Launches a VFX container at a bone of the owner's rig, either fixed in place, following the
 * bone, or thrown with the bone's own motion. The shared base picks a weighted variant from the
 * activity's data, has the factory create the instance and works out the bone's frame. A hub pass
 * makes the instance ahead of time, because it needs to be prepared before Start can launch it.
 * Stop and the destructor leave the hubs and give the instance up, and destruction waits until
 * creatorCount_ is back to zero.
 */
#include "game/effects/fire_static_vfx_activity.h"

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/effects/effect_factory.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/location_particles.h"
#include "src/core/serialisation/random.h"

#include <cmath>

const UpdatePass<FireStaticVFXActivity, &FireStaticVFXActivity::slot_, float, &FireStaticVFXActivity::Update>
    FireStaticVFXActivity::kPass;

// Adds the positive weights only, the same ones PickWeightedVariant considers, so a draw between 0
// and this sum fits its walk. A null table gives 0.
float EffectVariantWeights(const EffectVariant* variants, uint32_t count) {
  float sum = 0.0f;
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    if (variants[i].weight > 0.0f) sum += variants[i].weight;
  }
  return sum;
}

// Walks the table taking each weight off r until one exceeds what is left. With weights 1, 0, 3
// and r = 2.5, the first leaves 1.5, the second is skipped, and 3 > 1.5 picks index 2. Returns -1
// when no weight is positive.
int32_t PickWeightedVariant(const EffectVariant* variants, uint32_t count, float r) {
  int32_t last = -1;
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    const float w = variants[i].weight;
    // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
    if (!(w > 0.0f)) continue;
    last = static_cast<int32_t>(i);
    if (w > r) return last;
    r -= w;
  }
  // Rounding may leave r at or above the last weight: the last variant of
  // positive weight takes it.
  return last;
}

EffectLaunchingActivity::EffectLaunchingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                                 uint32_t variantParam)
    : Activity(owner, block, words) {
  boneName_ = Param(0) != 0 ? DataText(Param(0)) : nullptr;
  // The count sits in the word right after the table's offset, so variantParam fixes both places.
  variantCount_ = Param(variantParam + 1);
  variants_ = DataTable<EffectVariant>(Param(variantParam), variantCount_);
  // A table that could not be had counts as empty, so the loops over the variants never meet a
  // null table with a count.
  if (variants_ == nullptr) variantCount_ = 0;
  if (owner == nullptr) return;
  effects_ = owner->LookupInterface<IEffectFactory>();
  rig_ = owner->LookupInterface<IKinematicRig>();
  driver_.particles = owner->LookupInterface<ILocationParticles>();
}

EffectLaunchingActivity::~EffectLaunchingActivity() { ReleaseInstance(); }

// Falls back in steps: the named bone's frame, then the rig's world transform when the name is
// empty or not found, then the identity without a rig.
oMatrix44 EffectLaunchingActivity::BoneTransform() const {
  const KinematicOutput* bone =
      rig_ != nullptr && boneName_ != nullptr && boneName_[0] != '\0' ? rig_->FindOutput(boneName_) : nullptr;
  if (bone != nullptr) return KinematicOutputFrame(*bone);
  return rig_ != nullptr ? rig_->GetWorldTransform() : oMatrix44::Identity();
}

// Tells apart the reasons for waiting: no variant could be chosen, the instance is not made yet,
// or its container is still starting up.
bool EffectLaunchingActivity::InstanceReady(ReadinessReporter& reporter) const {
  if (instance_ == nullptr) {
    if (noVariant_) return reporter.AddReasonText("no variant");
    return ReportText::Append(reporter, 1);
  }
  if (!instance_->IsReady()) {
    return reporter.AddReason(
        oStringA("Required VFX container was still starting up. Current VFX activities take a single render frame "
                 "to start up, but they are all contained render frame start ups. Is this object in a destructing "
                 "location?\n") +
        instance_->Container().DescribeWait());
  }
  return true;
}

FireStaticVFXActivity::FireStaticVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectLaunchingActivity(owner, block, words) {
  // Only the low byte of the word is the flag: 0x00000100 reads as false.
  keep_ = (Param(3) & 0xFFu) != 0;
  if (owner == nullptr) return;
  // The hub is bound first because SubscribeLocal is given only the slot and the pass.
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubB>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

FireStaticVFXActivity::~FireStaticVFXActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

// The member is cleared before Release runs, so anything that comes back here during the call
// finds nothing to release a second time.
void EffectLaunchingActivity::ReleaseInstance() {
  if (instance_ == nullptr) return;
  EffectInstance* i = instance_;
  instance_ = nullptr;
  i->Release();
}

// Draws a variant at random and replaces the held instance with a new one. The passes call it
// while instance_ is null, so a failed attempt is repeated, with a fresh draw, on the next call.
void EffectLaunchingActivity::MakeInstance() {
  const float sum = EffectVariantWeights(variants_, variantCount_);
  const int32_t v = sum > 0.0f ? PickWeightedVariant(variants_, variantCount_, RandomFloatRange(0.0f, sum)) : -1;
  noVariant_ = v < 0;
  if (noVariant_ || effects_ == nullptr) return;
  const EffectVariant& variant = variants_[v];
  const auto* list = DataTable<Ptr32<const uint32_t>>(variant.definitions.Offset(), variant.count);
  // A variant with a count but no readable list is treated like having no variant; a count of zero
  // is let through with a null list.
  if (variant.count != 0 && list == nullptr) {
    noVariant_ = true;
    return;
  }
  // The factory gets the counter's address. Holding one count here keeps it above zero for the
  // whole call, so IsReadyToDestroy refuses in the meantime; whatever the factory leaves on it
  // goes on blocking destruction.
  ++creatorCount_;
  EffectInstance* made = effects_->CreateInstance(list, variant.count, Data().start, Data().bytes, &creatorCount_);
  --creatorCount_;
  // Must come before the assignment, since ReleaseInstance drops whatever instance_ points to.
  ReleaseInstance();
  instance_ = made;
  driver_.definition = static_cast<const uint32_t*>(DataRecord(variant.particleDefinition, 8, 4));
}

bool FireStaticVFXActivity::Update(float) {
  // Without this check a call after Stop would find instance_ null and create a new effect.
  if (stopped_) {
    if (instance_ != nullptr) instance_->Stop();
    ReleaseInstance();
    return true;
  }
  if (instance_ == nullptr) MakeInstance();
  return instance_ != nullptr && instance_->IsPrepared();
}

bool FireStaticVFXActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!InstanceReady(reporter)) return false;
  // A rig that is not ready gives its own reason in its own readiness.
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  return rig_->IsReady();
}

void FireStaticVFXActivity::Start() {
  if (instance_ == nullptr) return;
  const oMatrix44 at = BoneTransform();
  driver_.Construct(oVector4::Zero(), at);
  instance_->LaunchStatic(at, driver_.MakeLink());
  // Without the keep flag the activity lets go right after launching, so a later Stop has no
  // instance left to stop. With it, the instance is held until Stop, and IsReadyToDestroy refuses
  // until then.
  if (!keep_) ReleaseInstance();
}

void FireStaticVFXActivity::Stop() {
  stopped_ = true;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (instance_ != nullptr) instance_->Stop();
  ReleaseInstance();
}

bool FireStaticVFXActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return reporter.AddReasonText("Finish should have cleared m_element.");
  if (creatorCount_ != 0) return reporter.AddStillReferenced();
  return true;
}

// ---- bone-bound

const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::createSlot_, float,
                 &FireBoneBoundVFXActivity::Create>
    FireBoneBoundVFXActivity::kCreatePass;
const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::followSlot_, float,
                 &FireBoneBoundVFXActivity::Follow>
    FireBoneBoundVFXActivity::kFollowPass;

FireBoneBoundVFXActivity::FireBoneBoundVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectLaunchingActivity(owner, block, words) {
  if (owner != nullptr) followSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  // Creation runs on the frame-update hub and needs no owner; following uses the owner's hub and
  // begins only in Start.
  SubscriberSlot::SubscribeFrameUpdate(createSlot_, kCreatePass);
}

FireBoneBoundVFXActivity::~FireBoneBoundVFXActivity() {
  LeaveLists();
  if (shared_ != nullptr) shared_->Release();
}

void FireBoneBoundVFXActivity::LeaveLists() {
  SubscriberSlot::UnsubscribeFrameUpdate(createSlot_, kCreatePass);
  SubscriberSlot::UnsubscribeLocal(followSlot_, kFollowPass);
}

bool FireBoneBoundVFXActivity::Create(float) {
  if (instance_ == nullptr) MakeInstance();
  return instance_ != nullptr && instance_->IsPrepared();
}

// Writes the bone's present frame into the shared transform, which the launched effect reads. It
// returns false so as to carry on every frame.
bool FireBoneBoundVFXActivity::Follow(float) {
  if (shared_ != nullptr) shared_->matrix = BoneTransform();
  return false;
}

void FireBoneBoundVFXActivity::Start() {
  if (instance_ == nullptr) return;
  const oMatrix44 at = BoneTransform();
  driver_.Construct(oVector4::Zero(), at);
  SharedTransform* shared = instance_->Launch(at, driver_.MakeLink());
  // The reference from an earlier launch is given back before the new one replaces it; the last
  // one goes in the destructor, not in Stop.
  if (shared_ != nullptr) shared_->Release();
  shared_ = shared;
  SubscriberSlot::SubscribeLocal(followSlot_, kFollowPass);
}

void FireBoneBoundVFXActivity::Stop() {
  LeaveLists();
  if (instance_ != nullptr) instance_->Stop();
  ReleaseInstance();
}

bool FireBoneBoundVFXActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (creatorCount_ != 0) return reporter.AddStillReferenced();
  return true;
}

// ---- thrown

const UpdatePass<FireBoneThrownVFXActivity, &FireBoneThrownVFXActivity::slot_, float,
                 &FireBoneThrownVFXActivity::Sample>
    FireBoneThrownVFXActivity::kPass;

// Block layout: word 0 the bone name, 1 to 3 the offset, 4 to 6 the velocity, 7 and 8 the variant
// table and its count, 9 the keep flag.
FireBoneThrownVFXActivity::FireBoneThrownVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectLaunchingActivity(owner, block, words, 7) {
  for (uint32_t k = 0; k < 3; ++k) {
    offset_[k] = ParamFloat(1 + k);
    velocity_[k] = ParamFloat(4 + k);
  }
  keep_ = (Param(9) & 0xFFu) != 0;
  if (owner == nullptr) return;
  ship_ = owner->LookupInterface<IShipControl>();
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubA>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

FireBoneThrownVFXActivity::~FireBoneThrownVFXActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

// Measures the bone's motion from one frame to the next, and keeps doing so until Start, so the
// throw uses the latest frame's motion.
bool FireBoneThrownVFXActivity::Sample(float dt) {
  if (instance_ == nullptr) MakeInstance();
  if (rig_ == nullptr || !rig_->IsReady()) return false;
  if (bone_ == nullptr && boneName_ != nullptr && boneName_[0] != '\0') {
    bone_ = rig_->FindOutput(boneName_);
    if (bone_ != nullptr) {
      // The frame in which the bone is first found only sets the starting point; otherwise the
      // difference would run from the rig's origin to the bone and look like a huge jump.
      previous_ = BoneTransform();
      return false;
    }
  }
  const oMatrix44 current = bone_ != nullptr ? BoneTransform() : rig_->GetWorldTransform();
  displacement_ = current.translation - previous_.translation;
  // The turn from the current frame back to the previous one: the previous
  // rows times the transpose of the current.
  oMatrix33 turn;
  for (int i = 0; i < 3; ++i) {
    float lane[3];
    for (int j = 0; j < 3; ++j) {
      lane[j] = previous_.rows[i].Lane(0) * current.rows[j].Lane(0) +
                previous_.rows[i].Lane(1) * current.rows[j].Lane(1) +
                previous_.rows[i].Lane(2) * current.rows[j].Lane(2);
    }
    turn.rows[i] = oVector4(lane[0], lane[1], lane[2], 0.0f);
  }
  rotation_ = turn.ToRotationVector();
  frameTime_ = dt;
  previous_ = current;
  // Two samples are required because, without a bone, the first is measured against a previous_
  // that no frame has filled yet; the second compares two real frames.
  if (samples_ < 2) ++samples_;
  return false;
}

bool FireBoneThrownVFXActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!InstanceReady(reporter)) return false;
  if (samples_ == 2) return true;
  return reporter.AddReasonText(
      "Need to calculate the velocity at which we are going to throw the VFX container. This should take only a "
      "frame, as we take the difference between the current transform and the previous transform.");
}

// Turns the last sample into a launch: previous_ holds the newest frame, and offset and velocity
// are given along its rows, so both turn with the bone.
void FireBoneThrownVFXActivity::Start() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (instance_ == nullptr) return;
  const oMatrix44& r = previous_;
  oMatrix44 launch = r;
  // A frame time of 0 measures nothing: the bone's motion adds nothing.
  const float perSecond = frameTime_ > 0.0f ? 1.0f / frameTime_ : 0.0f;
  float p[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = r.translation.Lane(k) + offset_[0] * r.rows[0].Lane(k) + offset_[1] * r.rows[1].Lane(k) +
           offset_[2] * r.rows[2].Lane(k);
    v[k] = velocity_[0] * r.rows[0].Lane(k) + velocity_[1] * r.rows[1].Lane(k) + velocity_[2] * r.rows[2].Lane(k) +
           displacement_.Lane(k) * perSecond;
    w[k] = rotation_.Lane(k) * perSecond;
  }
  launch.translation = oVector4(p[0], p[1], p[2], r.translation.Lane(3));
  oVector4 axis = oVector4::Zero();
  float speed = 0.0f;
  if (w[0] != 0.0f || w[1] != 0.0f || w[2] != 0.0f) {
    // The rotation vector's direction is the axis and its length the speed: (0, 0, 0.1) over 0.05
    // seconds gives 2 radians per second about z.
    speed = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    axis = oVector4(w[0] / speed, w[1] / speed, w[2] / speed, 0.0f);
    // An infinite component divided by an infinite length is NaN; a plain z axis stands in for it.
    if (std::isnan(axis.Lane(0)) || std::isnan(axis.Lane(1)) || std::isnan(axis.Lane(2))) {
      axis = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
  }
  const oVector4 thrown(v[0], v[1], v[2], 0.0f);
  driver_.Construct(thrown, launch);
  const bool ownerFlag = ship_ != nullptr && ship_->IsPilotedByLocalPlayer();
  // The transform driver has to be attached before StartAll, so that the container starts with its
  // placement and motion in place.
  instance_->Attach(new ThrownTransformDriver(launch, thrown, axis, speed), driver_.MakeLink(), ownerFlag);
  instance_->Container().StartAll();
  if (!keep_) ReleaseInstance();
}

void FireBoneThrownVFXActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (instance_ != nullptr) instance_->Stop();
  ReleaseInstance();
}

bool FireBoneThrownVFXActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (creatorCount_ != 0) return reporter.AddStillReferenced();
  return true;
}
