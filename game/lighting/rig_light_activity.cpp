/*
 * Moves a rig-bound light activity through subscriber lists for set-up, per-frame update and
 * teardown, and holds the flare, blend and animator helpers its derived classes call. The
 * constructor joins the set-up list, Start the update list and Stop the teardown list, while
 * state_ gates IsReadyToStart and IsReadyToDestroy. A derived SetUp has to bring state_ to kSetUp
 * itself; TearDown sets kTornDown here. The interfaces found at construction may be null, and the
 * helpers skip the work that needs a missing one.
 */
#include "game/lighting/rig_light_activity.h"

#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"

const UpdatePassInvoker& RigLightActivity::SetUpPass() {
  // A function-local static, so subscribing and unsubscribing name the same key object.
  static const UpdatePass<RigLightActivity, &RigLightActivity::setUpSlot_, float, &RigLightActivity::SetUp> key;
  return key;
}

const UpdatePassInvoker& RigLightActivity::UpdatePassKey() {
  static const UpdatePass<RigLightActivity, &RigLightActivity::updateSlot_, float, &RigLightActivity::Update> key;
  return key;
}

const UpdatePassInvoker& RigLightActivity::TearDownPass() {
  static const UpdatePass<RigLightActivity, &RigLightActivity::tearDownSlot_, float, &RigLightActivity::TearDown> key;
  return key;
}

RigLightActivity::RigLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Seeds from the object's address without its low four bits: an activity at 0x12340 gets 0x1234.
  // Flicker sequences therefore differ between activities and between runs.
  random_.Seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4));
  if (owner != nullptr) {
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
    flares_ = owner->LookupInterface<ILensFlareRenderer>();
  }
  setUpSlot_.BindHub(&gFrameUpdateHub);
  updateSlot_.BindHub(&gFrameUpdateHub);
  tearDownSlot_.BindHub(&gFrameUpdateHub);
  // Joins the set-up list last, after the interfaces are looked up and the slots are bound to
  // their hub.
  SubscriberSlot::SubscribeLocal(setUpSlot_, SetUpPass());
}

RigLightActivity::~RigLightActivity() {
  // Leaves all three lists, because an activity can be destroyed without having been started or
  // stopped.
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(tearDownSlot_, TearDownPass());
}

bool ReportLightRigReady(const Activity& activity, const IKinematicRig* rig, ReadinessReporter& reporter) {
  // A missing rig and an unready one are reported differently; the second report carries the
  // object's name, or an empty one without an owner or object.
  if (rig == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (rig->ReportState()) return true;
  const GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                 object != nullptr ? object->Name().Text() : "");
}

oMatrix44 LightNodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

bool RigLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The rig is checked first because SetUp itself waits for it, so the report names the cause
  // rather than the pending set-up.
  if (!ReportLightRigReady(*this, rig_, reporter)) return false;
  if (state_ != kSetUp) return ReportText::Append(reporter, 1);
  return true;
}

void RigLightActivity::Start() { SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey()); }

void RigLightActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  // An activity stopped before its set-up ran is still in this list; left there, it could be set
  // up again after teardown and take new lights.
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::SubscribeLocal(tearDownSlot_, TearDownPass());
}

bool RigLightActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kTornDown) return true;
  return ReportText::Append(reporter, 1);
}

bool RigLightActivity::TearDown(float) {
  // Lights go before the state changes, since kTornDown is what allows destruction.
  ReleaseLights();
  state_ = kTornDown;
  return true;
}

void RigLightActivity::CopyFlareSettings(const LensFlareParameterBlock* block, float zeroAngleDegrees) {
  static_assert(sizeof(LensFlareParameterBlock) == sizeof(LensFlareSettings), "one flare block layout");
  flareSettings_ = LensFlareSettings{};
  // A raw byte copy, which relies on the equal sizes asserted above; a field added to one struct
  // must be added to the other at the same place.
  if (block != nullptr) std::memcpy(static_cast<void*>(&flareSettings_), block, sizeof(flareSettings_));
  const char* name = block != nullptr ? DataText(block->effect.Offset()) : nullptr;
  flareEffect_ = name != nullptr && name[0] != '\0' ? name : "PointOrSpotLight";
  // The name now lives in flareEffect_, so the copied reference into the definition data is
  // cleared.
  flareSettings_.effect = Ptr32<const char>();
  if (flareSettings_.coneAngle == 0.0f) flareSettings_.coneAngle = zeroAngleDegrees;
  constexpr float kRadiansPerDegree = 0.017453292f;
  // Conversion comes after the zero default, which is in degrees too: an angle of 0 with a default
  // of 90 becomes about 1.571. With a default of 0 it stays 0.
  flareSettings_.coneAngle *= kRadiansPerDegree;
}

void RigLightActivity::AcquireFlare(LensFlareRef& flare, const oMatrix44& world) {
  if (flares_ == nullptr) return;
  const oVector4& position = world.Row(3);
  const float translation[3] = {position.x(), position.y(), position.z()};
  // Starts hidden because lights are set up switched off; SwitchLights shows the flare later
  // through ShowFlare.
  if (flare.Acquire(flareSettings_, translation, flares_, flareEffect_.c_str())) flare->flags |= kLensFlareHidden;
}

void RigLightActivity::ShowFlare(LensFlareRef& flare, bool on) {
  if (!flare) return;
  if (on) {
    flare->flags &= ~kLensFlareHidden;
  } else {
    flare->flags |= kLensFlareHidden;
  }
}

void RigLightActivity::PlaceFlare(LensFlareRef& flare, const oVector4& position, const oVector4& direction,
                                  const float colour[3], float referenceIntensity, float scale) {
  if (!flare) return;
  const float p[3] = {position.x(), position.y(), position.z()};
  const float f[3] = {direction.x(), direction.y(), direction.z()};
  for (int i = 0; i < 3; ++i) {
    flare->position[i] = p[i];
    flare->direction[i] = f[i];
    flare->colour[i] = colour[i];
  }
  // The fourth component is 1 for a position and 0 for a direction, the usual homogeneous
  // convention.
  flare->position[3] = 1.0f;
  flare->direction[3] = 0.0f;
  flare->colour[3] = 1.0f;
  flare->intensity = 1.0f;
  flare->referenceIntensity = referenceIntensity;
  flare->scale = scale;
}

template <class Definition>
void RigLightActivity::BindBlendTarget(const Definition& d) {
  if (d.blendTarget.IsNull()) return;
  blendTarget_ = static_cast<const LightBlendTarget*>(
      DataRecord(d.blendTarget.Offset(), sizeof(LightBlendTarget), alignof(uint32_t)));
  const char* channel = blendTarget_ != nullptr ? DataText(blendTarget_->channel.Offset()) : nullptr;
  // When the channel is not found blendChannel_ stays null, and Blend then returns the
  // definition's own values.
  if (channel != nullptr && rig_ != nullptr) blendChannel_ = rig_->FindControl(channel, 0);
}

template <class Definition>
void RigLightActivity::BindAnimatorInputs(const Definition& d) {
  const auto* channels = DataTable<Ptr32<const char>>(d.channels.Offset(), d.channelCount);
  for (uint32_t i = 0; params_ != nullptr && channels != nullptr && i < d.channelCount; ++i) {
    const char* name = DataText(channels[i].Offset());
    // A name that cannot be read still adds a null channel, so the animator's channels keep the
    // order and number of the table.
    animator_.AddChannel(name != nullptr ? params_->GetOrInsertFloat(name) : nullptr);
  }
  const auto* conditions = DataTable<Ptr32<const char>>(d.conditions.Offset(), d.conditionCount);
  for (uint32_t i = 0; params_ != nullptr && conditions != nullptr && i < d.conditionCount; ++i) {
    const char* name = DataText(conditions[i].Offset());
    const bool* flag = name != nullptr ? params_->GetOrInsertBool(name) : nullptr;
    // The animator takes conditions as byte pointers, so the bool's address is passed as one.
    animator_.AddCondition(reinterpret_cast<const uint8_t*>(flag));
  }
}

namespace {

// Linear and not clamped: from 10 to 20, t = 0.25 gives 12.5 and t = 1.5 gives 25.
float BlendRigLightValue(float from, float to, float t) { return from + (to - from) * t; }

}  // namespace

template <class Definition>
RigLightActivity::BlendedLook RigLightActivity::Blend(const Definition& d) {
  BlendedLook look{{d.colour[0], d.colour[1], d.colour[2]}, d.range, d.falloff};
  if (blendTarget_ == nullptr || blendChannel_ == nullptr) return look;
  const float t = *blendChannel_;
  for (int i = 0; i < 3; ++i) look.colour[i] = BlendRigLightValue(d.colour[i], blendTarget_->colour[i], t);
  look.range = BlendRigLightValue(d.range, blendTarget_->range, t);
  look.falloff = BlendRigLightValue(d.falloff, blendTarget_->falloff, t);
  // Written on this path only, so without a bound target and channel the animator's scale is left
  // untouched.
  animator_.intensityScale = BlendRigLightValue(d.intensity, blendTarget_->intensity, t);
  return look;
}

// The template bodies live in this source file, so the derived classes link against these
// instantiations. A new definition type needs its own three lines here.
template void RigLightActivity::BindBlendTarget<PointLightDefinition>(const PointLightDefinition&);
template void RigLightActivity::BindBlendTarget<SpotLightDefinition>(const SpotLightDefinition&);
template void RigLightActivity::BindAnimatorInputs<PointLightDefinition>(const PointLightDefinition&);
template void RigLightActivity::BindAnimatorInputs<SpotLightDefinition>(const SpotLightDefinition&);
template RigLightActivity::BlendedLook RigLightActivity::Blend<PointLightDefinition>(const PointLightDefinition&);
template RigLightActivity::BlendedLook RigLightActivity::Blend<SpotLightDefinition>(const SpotLightDefinition&);
