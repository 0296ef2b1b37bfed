#include "game/lighting/spot_light_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"

namespace {

float BlendSpotLightValue(float from, float to, float t) { return from + (to - from) * t; }

}  // namespace

const UpdatePassInvoker& SpotLightActivity::SetUpPass() {
  static const UpdatePass<SpotLightActivity, &SpotLightActivity::setUpSlot_, float, &SpotLightActivity::SetUp> key;
  return key;
}

const UpdatePassInvoker& SpotLightActivity::UpdatePassKey() {
  static const UpdatePass<SpotLightActivity, &SpotLightActivity::updateSlot_, float, &SpotLightActivity::Update> key;
  return key;
}

const UpdatePassInvoker& SpotLightActivity::TearDownPass() {
  static const UpdatePass<SpotLightActivity, &SpotLightActivity::tearDownSlot_, float, &SpotLightActivity::TearDown>
      key;
  return key;
}

SpotLightActivity::SpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const CheckedLightDefinition<SpotLightDefinition> checked = CheckSpotLightDefinition(block, words, Data());
  definition_ = checked.record;
  if (definition_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  random_.Seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4));
  if (definition_ != nullptr) {
    flickers_ = LightIntensityAnimator::DrawFlicker(definition_->animator.flickerProbability, random_);
  }
  if (owner != nullptr) {
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
  }
  setUpSlot_.BindHub(&gFrameUpdateHub);
  updateSlot_.BindHub(&gFrameUpdateHub);
  tearDownSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(setUpSlot_, SetUpPass());
}

SpotLightActivity::~SpotLightActivity() {
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(tearDownSlot_, TearDownPass());
}

bool SpotLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (!rig_->ReportState()) {
    const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                   object != nullptr ? object->Name().Text() : "");
  }
  if (state_ != kSetUp) return ReportText::Append(reporter, 1);
  return true;
}

void SpotLightActivity::Start() { SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey()); }

void SpotLightActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::SubscribeLocal(tearDownSlot_, TearDownPass());
}

bool SpotLightActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kTornDown) return true;
  return ReportText::Append(reporter, 1);
}

void SpotLightActivity::AddAttachment(const char* name) {
  const KinematicOutput* node = name != nullptr ? rig_->FindOutput(name) : nullptr;
  if (node == nullptr) return;
  Attachment attachment;
  attachment.node = node;
  attachments_.push_back(std::move(attachment));
}

bool SpotLightActivity::SetUp(float) {
  if (rig_ == nullptr || !rig_->ReportState()) return false;
  if (definition_ != nullptr) {
    const SpotLightDefinition& d = *definition_;
    if (!d.blendTarget.IsNull()) {
      blendTarget_ = static_cast<const LightBlendTarget*>(
          DataRecord(d.blendTarget.Offset(), sizeof(LightBlendTarget), alignof(uint32_t)));
      const char* channel = blendTarget_ != nullptr ? DataText(blendTarget_->channel.Offset()) : nullptr;
      if (channel != nullptr) blendChannel_ = rig_->FindControl(channel, 0);
    }
    if (!d.extraNode.IsNull()) AddAttachment(DataText(d.extraNode.Offset()));
    const auto* names = DataTable<Ptr32<const char>>(d.names.Offset(), d.nameCount);
    for (uint32_t i = 0; names != nullptr && i < d.nameCount; ++i) AddAttachment(DataText(names[i].Offset()));
    animator_.Configure(d.animator, d.minimumIntensity, d.intensity, flickers_, random_);
    // With the generic parameters bound, a name they cannot resolve counts
    // as an unset condition and a channel at 0 (the animator reads null so).
    const auto* channels = DataTable<Ptr32<const char>>(d.channels.Offset(), d.channelCount);
    for (uint32_t i = 0; params_ != nullptr && channels != nullptr && i < d.channelCount; ++i) {
      const char* name = DataText(channels[i].Offset());
      animator_.AddChannel(name != nullptr ? params_->GetOrInsertFloat(name) : nullptr);
    }
    const auto* conditions = DataTable<Ptr32<const char>>(d.conditions.Offset(), d.conditionCount);
    for (uint32_t i = 0; params_ != nullptr && conditions != nullptr && i < d.conditionCount; ++i) {
      const char* name = DataText(conditions[i].Offset());
      const bool* flag = name != nullptr ? params_->GetOrInsertBool(name) : nullptr;
      animator_.AddCondition(reinterpret_cast<const uint8_t*>(flag));
    }
    constexpr float kRadiansPerDegree = 0.017453292f;
    rotationSpeed_ = d.rotationSpeed * kRadiansPerDegree;
    for (Attachment& attachment : attachments_) {
      if (lighting_ != nullptr) attachment.entry = lighting_->AddSpotLight();
      if (attachment.entry) ConfigureSpotLightEntry(d, attachment.entry.Get());
    }
  }
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = 0;
  }
  lightsOn_ = false;
  state_ = kSetUp;
  return true;
}

bool SpotLightActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  const SpotLightDefinition& d = *definition_;
  float colour[3] = {d.colour[0], d.colour[1], d.colour[2]};
  float range = d.range;
  float falloff = d.falloff;
  if (blendTarget_ != nullptr && blendChannel_ != nullptr) {
    const float t = *blendChannel_;
    for (int i = 0; i < 3; ++i) colour[i] = BlendSpotLightValue(d.colour[i], blendTarget_->colour[i], t);
    range = BlendSpotLightValue(d.range, blendTarget_->range, t);
    falloff = BlendSpotLightValue(d.falloff, blendTarget_->falloff, t);
    animator_.intensityScale = BlendSpotLightValue(d.intensity, blendTarget_->intensity, t);
  }
  const float output = animator_.Step(dt, random_);
  angle_ = AdvanceSpotRotation(angle_, rotationSpeed_, dt);
  const bool on = output > 0.0f && rig_ != nullptr && rig_->ReportState();
  if (on != lightsOn_) {
    lightsOn_ = on;
    for (Attachment& attachment : attachments_) {
      if (attachment.entry) attachment.entry->enabled = on ? 1 : 0;
    }
  }
  if (!on) return false;
  float local[3];
  SpotBeamDirection(d.beamAxis, d.rotationAxis, angle_, local);
  for (Attachment& attachment : attachments_) {
    SpotLightEntry* entry = attachment.entry.Get();
    if (entry == nullptr) continue;
    const oMatrix44 world = attachment.node->partWorld != nullptr
                                ? RowProduct(attachment.node->local, *attachment.node->partWorld)
                                : attachment.node->local;
    const oVector4& position = world.Row(3);
    const oVector4 direction = world.Row(0) * local[0] + world.Row(1) * local[1] + world.Row(2) * local[2];
    entry->position[0] = position.x();
    entry->position[1] = position.y();
    entry->position[2] = position.z();
    entry->position[3] = 1.0f;
    entry->direction[0] = direction.x();
    entry->direction[1] = direction.y();
    entry->direction[2] = direction.z();
    entry->direction[3] = 0.0f;
    for (int i = 0; i < 3; ++i) entry->colour[i] = colour[i] * output;
    entry->colour[3] = 1.0f;
    entry->range = range;
    entry->falloff = falloff;
  }
  return false;
}

bool SpotLightActivity::TearDown(float) {
  attachments_.clear();
  state_ = kTornDown;
  return true;
}
