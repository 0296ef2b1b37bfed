/*
 * Drives a set of flares through a small state machine. Start binds the nodes and the parameter
 * pointer, the first Update pass acquires the flares, and later passes write visibility, intensity
 * and placement straight into the flare records. Stop takes the activity out of the update and
 * leaves the flares to a second pass, Release, whose end state lets IsReadyToDestroy succeed. An
 * activity that was started therefore has to be stopped before it is ready to be destroyed.
 */
#include "game/particles/activities/lens_flare_effect_activity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"

const UpdatePass<LensFlareEffectActivity, &LensFlareEffectActivity::slot_, float, &LensFlareEffectActivity::Update>
    LensFlareEffectActivity::kPass;
const UpdatePass<LensFlareEffectActivity, &LensFlareEffectActivity::releaseSlot_, float,
                 &LensFlareEffectActivity::Release>
    LensFlareEffectActivity::kReleasePass;

namespace lens_flare_activity {

constexpr uint32_t kRenderThread = 1;
// The flare settings' first word and the record's words in all.
constexpr uint32_t kSettingsWord = 7;
constexpr uint32_t kRecordWords = 37;

bool Flag(uint32_t word) { return (word & 0xFFu) != 0; }

}  // namespace lens_flare_activity

LensFlareEffectActivity::LensFlareEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  using lens_flare_activity::Flag;
  rigInParents_ = Flag(Param(0));
  nodeFromParam_ = Flag(Param(1));
  nodeNameParam_ = ReadText(2, "the node-name parameter is not whole inside the data");
  const uint32_t count = Param(4);
  if (const auto* names = ReadTable<uint32_t>(3, count, "the node-name table leaves the data")) {
    for (uint32_t i = 0; i < count; ++i) {
      if (const char* name = ReadTextSlot(names[i], "a node name is not whole inside the data")) {
        nodeNames_.push_back(name);
      }
    }
  }
  // The copy below has no bounds test of its own, so this one must come first.
  if (block == nullptr || words < lens_flare_activity::kRecordWords) {
    Refuse("the record is shorter than its flare settings");
    return;
  }
  std::memcpy(static_cast<void*>(&settings_), block + lens_flare_activity::kSettingsWord, sizeof(settings_));
  SetRecordName(ReadTextSlot(settings_.effect.Offset(), "the flare effect name is not whole inside the data"));
  // Converted once, in place, so Settings() gives radians: 30 degrees become about 0.5236.
  settings_.coneAngle *= kRadiansPerDegree;
  referenceIntensity_ = ParamFloat(27);
  scale_ = ParamFloat(28);
  intensityParam_ = ReadText(29, "the intensity parameter name is not whole inside the data");
  intensityIsFlag_ = Flag(Param(30));
  inputLow_ = ParamFloat(31);
  inputHigh_ = ParamFloat(32);
  intensityMin_ = ParamFloat(33);
  intensityMax_ = ParamFloat(34);
  intensityRate_ = ParamFloat(35);
  if (owner == nullptr) return;
  flares_ = owner->LookupInterface<ILensFlareRenderer>();
  releaseSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<RenderHandoverHub>()));
  if (GameObject* object = owner->GetGameObject()) {
    parentRig_ = static_cast<IKinematicRig*>(object->ParentsFinder()->FindNewest(InterfaceIdFor<IKinematicRig>()));
  }
}

LensFlareEffectActivity::~LensFlareEffectActivity() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(releaseSlot_, kReleasePass);
}

bool LensFlareEffectActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (ChosenRig() != nullptr) return true;
  return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
}

bool LensFlareEffectActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kIdle || state_ == kReleased) return true;
  return ReportText::Append(reporter, lens_flare_activity::kRenderThread);
}

void LensFlareEffectActivity::Start() {
  entries_.clear();
  const IKinematicRig* rig = ChosenRig();
  if (nodeFromParam_) {
    if (const KinematicOutput* node = BindNode(rig, true, nodeNameParam_, nullptr)) entries_.push_back({node, {}});
  } else {
    for (const char* name : nodeNames_) {
      if (const KinematicOutput* node = BindNode(rig, false, nullptr, name)) entries_.push_back({node, {}});
    }
  }
  // Cleared so that a restart cannot read an old pointer. At most one is set below, and with both
  // null Update uses an input of 1.
  floatInput_ = nullptr;
  flagInput_ = nullptr;
  if (params_ != nullptr && intensityParam_ != nullptr) {
    if (intensityIsFlag_) {
      flagInput_ = params_->GetOrInsertBool(intensityParam_);
    } else {
      floatInput_ = params_->GetOrInsertFloat(intensityParam_);
    }
  }
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  check_ = object != nullptr ? object->Handle() : GameObjectHandle();
  // Set before subscribing, since Update acquires the flares only in this state.
  state_ = kStarted;
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void LensFlareEffectActivity::Stop() {
  check_ = GameObjectHandle();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (state_ != kIdle) {
    state_ = kStopping;
    JoinRelease();
  }
}

void LensFlareEffectActivity::JoinRelease() {
  // Without a hand-over hub the render side is this thread: at once.
  if (releaseSlot_.Hub() == nullptr) {
    // The release is then complete, and the state kReleased, when Stop returns.
    Release(0.0f);
    return;
  }
  SubscriberSlot::SubscribeLocal(releaseSlot_, kReleasePass);
}

void LensFlareEffectActivity::ReleaseFlares() {
  for (Entry& entry : entries_) entry.flare.ReleaseMarked();
  state_ = kReleased;
}

bool LensFlareEffectActivity::Release(float) {
  ReleaseFlares();
  return true;
}

// With inputs 0 to 10, intensities 0 to 2, rate 2 and dt 0.1, an input of 5 gives e = 0.5 and a
// target of 1, and a current value of 0.5 moves by the full step of 0.2 to 0.7. A low input above
// the high one reverses the mapping.
float LensFlareEffectActivity::StepIntensity(float current, float input, float dt) const {
  // A NaN would pass through the clamp into the stored intensity and stay there, because each step
  // starts from the last value.
  if (std::isnan(input)) return current;
  const float span = inputHigh_ - inputLow_;
  const float e = span != 0.0f ? std::clamp((input - inputLow_) / span, 0.0f, 1.0f) : 0.0f;
  const float target = intensityMin_ + (intensityMax_ - intensityMin_) * e;
  // Also catches a NaN rate, and keeps a negative rate from giving the clamp below a lower bound
  // above its upper one.
  if (!(intensityRate_ > 0.0f)) return target;
  const float step = intensityRate_ * dt;
  return current + std::clamp(target - current, -step, step);
}

bool LensFlareEffectActivity::Update(float dt) {
  if (state_ == kStarted) {
    for (Entry& entry : entries_) {
      const oMatrix44 world = NodeWorld(*entry.node);
      const float at[3] = {world.translation.Lane(0), world.translation.Lane(1), world.translation.Lane(2)};
      // An entry whose flare is not acquired keeps its place, is skipped by later passes and is
      // not tried again in this run.
      if (entry.flare.Acquire(settings_, at, flares_)) {
        entry.flare->referenceIntensity = referenceIntensity_;
        entry.flare->scale = scale_;
        // Hidden until the first visible frame shows it.
        entry.flare->flags |= kLensFlareHidden;
      }
    }
    // Matches the hidden flag set above. Were it left true from an earlier run, the first visible
    // frame would see no change and the flares would stay hidden.
    shown_ = false;
    state_ = kRunning;
    return false;
  }
  if (state_ == kStopping) {
    ReleaseFlares();
    return true;
  }
  if (state_ != kRunning) return false;

  const IKinematicRig* rig = ChosenRig();
  const bool visible = rig != nullptr && rig->GetViewFilter() && check_.IsLive();
  if (visible != shown_) {
    for (Entry& entry : entries_) {
      if (LensFlareRecord* record = entry.flare.Get()) {
        record->flags = visible ? (record->flags & ~kLensFlareHidden) : (record->flags | kLensFlareHidden);
      }
    }
    shown_ = visible;
  }
  // The intensity stands still while the flares are hidden and goes on from there when they are
  // shown again.
  if (!visible) return false;
  float input = 1.0f;
  if (intensityIsFlag_) {
    // The flag becomes 1 or 0 and still goes through the input range: with inputs 0 to 2, a raised
    // flag gives e = 0.5.
    input = flagInput_ == nullptr || *flagInput_ ? 1.0f : 0.0f;
  } else if (floatInput_ != nullptr) {
    input = *floatInput_;
  }
  // Stepped once per frame for all the flares, so the rate does not grow with the number of nodes.
  intensity_ = StepIntensity(intensity_, input, dt);
  for (Entry& entry : entries_) {
    LensFlareRecord* record = entry.flare.Get();
    if (record == nullptr) continue;
    const oMatrix44 world = NodeWorld(*entry.node);
    for (int k = 0; k < 4; ++k) {
      record->position[k] = world.translation.Lane(k);
      record->direction[k] = world.rows[2].Lane(k);
    }
    record->intensity = intensity_;
  }
  return false;
}
