#include "game/lighting/point_light_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"

namespace {

float BlendPointLightValue(float from, float to, float t) { return from + (to - from) * t; }

}  // namespace

const UpdatePassInvoker& PointLightActivity::SetUpPass() {
  static const UpdatePass<PointLightActivity, &PointLightActivity::setUpSlot_, float, &PointLightActivity::SetUp> key;
  return key;
}

const UpdatePassInvoker& PointLightActivity::UpdatePassKey() {
  static const UpdatePass<PointLightActivity, &PointLightActivity::updateSlot_, float, &PointLightActivity::Update> key;
  return key;
}

const UpdatePassInvoker& PointLightActivity::TearDownPass() {
  static const UpdatePass<PointLightActivity, &PointLightActivity::tearDownSlot_, float, &PointLightActivity::TearDown>
      key;
  return key;
}

PointLightActivity::PointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const CheckedLightDefinition<PointLightDefinition> checked = CheckPointLightDefinition(block, words, Data());
  definition_ = checked.record;
  if (definition_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  random_.Seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4));
  if (definition_ != nullptr) {
    flickers_ = LightIntensityAnimator::DrawFlicker(definition_->animator.flickerProbability, random_);
    range_ = definition_->range;
    falloff_ = definition_->falloff;
  }
  if (owner != nullptr) {
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
    const GameObject* object = owner->GetGameObject();
    const GameObject* parent = object != nullptr ? object->Parent() : nullptr;
    parentRig_ = parent != nullptr ? parent->ProvideInterface<IKinematicRig>() : nullptr;
  }
  setUpSlot_.BindHub(&gFrameUpdateHub);
  updateSlot_.BindHub(&gFrameUpdateHub);
  tearDownSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(setUpSlot_, SetUpPass());
}

PointLightActivity::~PointLightActivity() {
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(tearDownSlot_, TearDownPass());
}

bool PointLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (!rig_->ReportState()) {
    const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                   object != nullptr ? object->Name().Text() : "");
  }
  if (state_ != kSetUp) return ReportText::Append(reporter, 1);
  return true;
}

void PointLightActivity::Start() { SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey()); }

void PointLightActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  SubscriberSlot::UnsubscribeLocal(setUpSlot_, SetUpPass());
  SubscriberSlot::SubscribeLocal(tearDownSlot_, TearDownPass());
}

bool PointLightActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kTornDown) return true;
  return ReportText::Append(reporter, 1);
}

// The attachment name at the index: null outside the table; through the
// generic parameters when the definition says names are symbols (an
// unresolved one is the empty name).
const char* PointLightActivity::AttachmentName(uint32_t index) const {
  const auto* names = DataTable<Ptr32<const char>>(definition_->names.Offset(), definition_->nameCount);
  if (names == nullptr || index >= definition_->nameCount) return nullptr;
  const char* name = DataText(names[index].Offset());
  if (name == nullptr || definition_->namesAreSymbols == 0) return name;
  static thread_local oStringA resolved;
  resolved = oStringA();
  if (params_ != nullptr) {
    const ParamValueRef value = params_->Get(name);
    if (value && &value->GetKind() == &ParamText::Kind()) resolved = value->ToText();
  }
  return resolved.Text();
}

bool PointLightActivity::SetUp(float) {
  if (rig_ == nullptr || !rig_->ReportState()) return false;
  if (definition_ != nullptr) {
    const PointLightDefinition& d = *definition_;
    attachmentRig_ = d.useParentRig != 0 ? parentRig_ : rig_;
    if (!d.blendTarget.IsNull()) {
      blendTarget_ = static_cast<const LightBlendTarget*>(
          DataRecord(d.blendTarget.Offset(), sizeof(LightBlendTarget), alignof(uint32_t)));
      const char* channel = blendTarget_ != nullptr ? DataText(blendTarget_->channel.Offset()) : nullptr;
      if (channel != nullptr) blendChannel_ = rig_->FindControl(channel, 0);
    }
    for (uint32_t i = 0; attachmentRig_ != nullptr && i < d.nameCount; ++i) {
      const char* name = AttachmentName(i);
      const KinematicOutput* node = name != nullptr ? attachmentRig_->FindOutput(name) : nullptr;
      if (node == nullptr) continue;
      Attachment attachment;
      attachment.node = node;
      attachments_.push_back(std::move(attachment));
    }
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
    for (Attachment& attachment : attachments_) {
      if (lighting_ != nullptr) attachment.entry = lighting_->AddPointLight(&d.Description());
      if (attachment.entry) attachment.entry->lightFlag = d.lightFlag;
    }
  }
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = 0;
  }
  lightsOn_ = false;
  state_ = kSetUp;
  return true;
}

void PointLightActivity::SwitchLights(bool on) {
  lightsOn_ = on;
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = on ? 1 : 0;
  }
}

bool PointLightActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  const PointLightDefinition& d = *definition_;
  float colour[3] = {d.colour[0], d.colour[1], d.colour[2]};
  range_ = d.range;
  falloff_ = d.falloff;
  if (blendTarget_ != nullptr && blendChannel_ != nullptr) {
    const float t = *blendChannel_;
    for (int i = 0; i < 3; ++i) colour[i] = BlendPointLightValue(d.colour[i], blendTarget_->colour[i], t);
    range_ = BlendPointLightValue(d.range, blendTarget_->range, t);
    falloff_ = BlendPointLightValue(d.falloff, blendTarget_->falloff, t);
    animator_.intensityScale = BlendPointLightValue(d.intensity, blendTarget_->intensity, t);
  }
  const float output = animator_.Step(dt, random_);
  const bool shown = attachmentRig_ != nullptr && attachmentRig_->ReportState();
  const bool on = output > 0.0f && shown;
  if (on != lightsOn_) SwitchLights(on);
  if (!on) return false;
  for (Attachment& attachment : attachments_) {
    PointLightEntry* entry = attachment.entry.Get();
    if (entry == nullptr) continue;
    const oMatrix44 world = attachment.node->partWorld != nullptr
                                ? RowProduct(attachment.node->local, *attachment.node->partWorld)
                                : attachment.node->local;
    const oVector4& position = world.Row(3);
    entry->position[0] = position.x();
    entry->position[1] = position.y();
    entry->position[2] = position.z();
    entry->position[3] = 1.0f;
    for (int i = 0; i < 3; ++i) entry->colour[i] = colour[i] * output;
    entry->colour[3] = output;
    entry->range = range_;
    entry->falloff = falloff_;
  }
  return false;
}

bool PointLightActivity::TearDown(float) {
  attachments_.clear();
  state_ = kTornDown;
  return true;
}
