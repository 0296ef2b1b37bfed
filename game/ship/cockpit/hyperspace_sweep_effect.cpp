/*
 * Lays a moving plane and a glow over the ship's materials and lens flares during a hyperspace
 * jump. Three passes on the frame hub do the work: one hands the two parameter sources out, one
 * refreshes their values each frame, and one takes them back. The applied flag links them: it
 * decides whether Start must hand the sources out, whether Stop must queue their removal and
 * whether the activity may be destroyed. The materials refer to values inside this object, so the
 * sources must be taken back before it goes.
 */
#include "game/ship/cockpit/hyperspace_sweep_effect.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/jump_effect_state.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/lens_flare_records.h"

namespace hyperspace_sweep {

constexpr uint32_t kRecordWords = 17;
constexpr float kTwoPi = 6.28318530717958647692f;
// 2^23: above it a float holds no fraction of a turn.
constexpr float kWholeTurns = 8388608.0f;

MaterialParamVector Vec3(const float* v) { return MaterialParamVector{{v[0], v[1], v[2], 0.0f}}; }

}  // namespace hyperspace_sweep

// The key is a local static, built on first use, so subscribing and unsubscribing see the same
// object.
const UpdatePassInvoker& HyperspaceSweepEffectActivity::ApplyPass() {
  static const UpdatePass<HyperspaceSweepEffectActivity, &HyperspaceSweepEffectActivity::applySlot_, float,
                          &HyperspaceSweepEffectActivity::Apply>
      key;
  return key;
}

const UpdatePassInvoker& HyperspaceSweepEffectActivity::UpdatePassKey() {
  static const UpdatePass<HyperspaceSweepEffectActivity, &HyperspaceSweepEffectActivity::updateSlot_, float,
                          &HyperspaceSweepEffectActivity::Update>
      key;
  return key;
}

const UpdatePassInvoker& HyperspaceSweepEffectActivity::RemovePass() {
  static const UpdatePass<HyperspaceSweepEffectActivity, &HyperspaceSweepEffectActivity::removeSlot_, float,
                          &HyperspaceSweepEffectActivity::Remove>
      key;
  return key;
}

// Values are bound by address, so later changes in Update reach the materials without binding
// again. The flares' source stops after the active flag and the plane.
void HyperspaceSweepParams::Contribute(MaterialParamBindings& parameters) {
  if (full_) {
    parameters.AddRenderStateToAll("pRenderLayer", kRenderLayer);
    parameters.AddRenderStateToAll("pCullMode", kCullMode);
    parameters.AddRenderStateToAll("pSwitchableWriteMask4", kWriteMask);
  }
  parameters.AddByteFlagToAll(&active);
  parameters.AddVectorParamBToAll(&plane);
  if (!full_) return;
  parameters.AddVectorParamBToAll(&noiseLengths);
  parameters.AddVectorParamBToAll(&noiseScales);
  parameters.AddVectorParamBToAll(&noiseOffsets);
  parameters.AddVectorParamBToAll(&glowColour);
  parameters.AddScalarToAll(&horizonFalloff);
  parameters.AddScalarToAll(&edgesScale);
  parameters.AddScalarToAll(&edgesFalloff);
}

// Without an owner the lookups stay null, and IsReadyToStart then refuses for want of a location.
// The three figures set here stand until the first Update writes the record's own.
HyperspaceSweepEffectActivity::HyperspaceSweepEffectActivity(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    location_ = owner->LookupInterface<ILocation>();
    jump_ = owner->LookupInterface<IJumpEffectState>();
    flares_ = owner->LookupInterface<ILensFlareRenderer>();
  }
  modelParams_.horizonFalloff.value = 0.1f;
  modelParams_.edgesScale.value = 1.0f;
  modelParams_.edgesFalloff.value = 0.01f;
  applySlot_.BindHub(&gFrameUpdateHub);
  updateSlot_.BindHub(&gFrameUpdateHub);
  removeSlot_.BindHub(&gFrameUpdateHub);
}

// The passes leave the hub first, so no frame can call into an object being destroyed. Removal
// then runs directly, since no later frame can do it.
HyperspaceSweepEffectActivity::~HyperspaceSweepEffectActivity() {
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
  // Whatever still holds the sources lets go before they do.
  if (applied_) Remove(0.0f);
}

const char* HyperspaceSweepEffectActivity::RecordFault() const {
  // ParamCount leaves out the record's first word, hence the + 1: ParamFloat(0) is byte 4 and
  // ParamFloat(15) is byte 64. The length must be checked before any figure is read.
  if (ParamCount() + 1 < hyperspace_sweep::kRecordWords) return "the record is shorter than its 68 bytes";
  for (uint32_t n = 0; n < hyperspace_sweep::kRecordWords - 1; ++n) {
    if (!std::isfinite(ParamFloat(n))) return "a figure of the record is not finite";
  }
  return nullptr;
}

bool HyperspaceSweepEffectActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (const char* fault = RecordFault()) return reporter.AddReasonText(fault);
  if (location_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ILocation::kInterfaceName));
  if (!location_->IsValid()) return reporter.AddReasonText("Waiting for the ship's ILocation to be valid");
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText(kRigsNotReady);
  // A missing flare renderer does not hold up the start; one that exists but is not initialised
  // does.
  if (flares_ != nullptr && !flares_->IsInitialised()) {
    return reporter.AddReason(Reason::InterfaceNotBound(ILensFlareRenderer::kInterfaceName));
  }
  return true;
}

// A restart before the queued removal has run cancels it and keeps the sources where they are, so
// they are not added twice. If the removal did run, the flag is clear and the apply pass is queued
// again.
void HyperspaceSweepEffectActivity::Start() {
  if (RecordFault() != nullptr) return;
  SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
  if (!applied_) SubscriberSlot::SubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey());
}

// Removal waits for the hub's pass. If the apply pass never ran, there is nothing to take back and
// none is queued.
void HyperspaceSweepEffectActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  if (applied_) SubscriberSlot::SubscribeLocal(removeSlot_, RemovePass());
}

bool HyperspaceSweepEffectActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (!applied_) return true;
  return reporter.AddReasonText("Waiting for the hyperspace sweep to leave the ship's materials");
}

// Only a rig that accepted the source is recorded, so Remove undoes just those additions. An
// object without a ready rig is passed over, but its children are still visited.
void HyperspaceSweepEffectActivity::CollectRigs(GameObject* object) {
  if (object == nullptr) return;
  auto* rig = static_cast<IKinematicRig*>(object->OwnRegistry()->FindNewest(InterfaceIdFor<IKinematicRig>()));
  if (rig != nullptr && rig->IsReady() && rig->AddMaterialSource(&modelParams_)) holders_.push_back(object->Handle());
  for (GameObject* child : object->Children()) CollectRigs(child);
}

bool HyperspaceSweepEffectActivity::Apply(float) {
  if (applied_) return true;
  holders_.clear();
  GameObject* root = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (root != nullptr) {
    CollectRigs(root);
  } else if (rig_ != nullptr && rig_->IsReady() && rig_->AddMaterialSource(&modelParams_)) {
    // An owner without an object: its own rig is the whole tree.
    holders_.emplace_back();
  }
  if (flares_ != nullptr) {
    flares_->AddMaterialListener(&flareParams_);
    flaresHold_ = true;
  }
  // Set even when no rig took the source, so the flare listener is still removed later and the
  // walk is not repeated.
  applied_ = true;
  return true;
}

// Clears the flag at the end, so a second call does nothing and IsReadyToDestroy starts to answer
// true.
bool HyperspaceSweepEffectActivity::Remove(float) {
  if (!applied_) return true;
  // Objects are found again by handle because they may have been destroyed since Apply; a stored
  // rig pointer could dangle.
  for (const GameObjectHandle& holder : holders_) {
    IKinematicRig* rig = rig_;
    if (holder.IsSet()) {
      // An object that still exists gives its rig back the source, live or
      // on its way out; one that has gone took its rig with it.
      GameObject* object = GameObject::FromHandle(holder);
      rig = object != nullptr
                ? static_cast<IKinematicRig*>(object->OwnRegistry()->FindNewest(InterfaceIdFor<IKinematicRig>()))
                : nullptr;
    }
    if (rig != nullptr) rig->RemoveMaterialSource(&modelParams_);
  }
  holders_.clear();
  if (flaresHold_ && flares_ != nullptr) flares_->RemoveMaterialListener(&flareParams_);
  flaresHold_ = false;
  applied_ = false;
  return true;
}

// Works in turns: -1 rad is about -0.159 turns, less its floor of -1 is 0.841, which gives about
// 5.28 rad. The negated test sends NaN to 0 as well.
float HyperspaceSweepEffectActivity::WrapAngle(float x) {
  const float turns = x / hyperspace_sweep::kTwoPi;
  if (!(std::fabs(turns) <= hyperspace_sweep::kWholeTurns)) return 0.0f;
  return (turns - std::floor(turns)) * hyperspace_sweep::kTwoPi;
}

float HyperspaceSweepEffectActivity::SweepProgress(float progress, float start) {
  const float span = 1.0f - start;
  // With start 0.6, progress 0.8 gives 0.5, and anything up to 0.6 gives 0. The span test avoids
  // dividing by 0 when start is 1.
  float u = span > 0.0f ? (progress - start) / span : (progress > start ? 1.0f : 0.0f);
  if (!(u > 0.0f)) u = 0.0f;
  return u < 1.0f ? u : 1.0f;
}

bool HyperspaceSweepEffectActivity::Update(float dt) {
  HyperspaceSweepParams& m = modelParams_;
  HyperspaceSweepParams& f = flareParams_;
  float fade = 1.0f;
  if (jump_ != nullptr && jump_->IsJumpEffectActive()) {
    // Full glow up to the start fraction, then a linear fall to 0 at progress 1: start 0.6 and
    // progress 0.8 leave half.
    fade = 1.0f - SweepProgress(jump_->GetJumpEffectProgress(), ParamFloat(15));
    const oMatrix44 frame = jump_->GetJumpEffectTransform();
    const oVector4 n = frame.rows[2];
    // A point p lies on the plane when its dot product with n equals d. A frame at (5, 0, 30) with
    // n = (0, 0, 1) gives the plane (0, 0, 1, 30).
    const float d = Dot3f(frame.translation, n);
    const MaterialParamVector plane{{n.Lane(0), n.Lane(1), n.Lane(2), d}};
    // Both sources get the same plane, so the hull and its flares are swept together.
    for (HyperspaceSweepParams* block : {&m, &f}) {
      block->active.Change(1u);
      block->plane.Change(plane);
    }
  } else {
    // Only the flag is cleared; the plane keeps its last value until the next jump effect.
    m.active.Change(0u);
    f.active.Change(0u);
  }
  float lengths[3], scales[3], glow[3];
  for (uint32_t i = 0; i < 3; ++i) {
    lengths[i] = ParamFloat(i);
    scales[i] = ParamFloat(3 + i);
    // The offsets add up from frame to frame and drift even without a jump effect. Wrapping keeps
    // them small, so a tiny step is not lost to float rounding in a long run. Start does not reset
    // them.
    noiseOffsets_[i] = WrapAngle(noiseOffsets_[i] + dt * ParamFloat(6 + i));
    glow[i] = ParamFloat(9 + i) * fade;
  }
  m.noiseLengths.ChangeXyz(hyperspace_sweep::Vec3(lengths));
  m.noiseScales.ChangeXyz(hyperspace_sweep::Vec3(scales));
  m.glowColour.ChangeXyz(hyperspace_sweep::Vec3(glow));
  m.noiseOffsets.ChangeXyz(hyperspace_sweep::Vec3(noiseOffsets_));
  m.horizonFalloff.Change(ParamFloat(12));
  m.edgesScale.Change(ParamFloat(13));
  m.edgesFalloff.Change(ParamFloat(14));
  // False keeps the pass subscribed; it runs until Stop or the destructor takes it off.
  return false;
}
