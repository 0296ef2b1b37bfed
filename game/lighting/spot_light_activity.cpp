#include "game/lighting/spot_light_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/docking_module_targets.h"
#include "game/interfaces/kinematic_rig.h"

SpotLightActivity::SpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : RigLightActivity(owner, block, words) {
  if (owner != nullptr) targets_ = owner->LookupInterface<DockingModuleTargets>();
  const CheckedLightDefinition<SpotLightDefinition> checked = CheckSpotLightDefinition(block, words, Data());
  definition_ = checked.record;
  if (definition_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  if (definition_ != nullptr) {
    flickers_ = LightIntensityAnimator::DrawFlicker(definition_->animator.flickerProbability, random_);
  }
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
    BindBlendTarget(d);
    if (!d.extraNode.IsNull()) AddAttachment(DataText(d.extraNode.Offset()));
    const auto* names = DataTable<Ptr32<const char>>(d.names.Offset(), d.nameCount);
    for (uint32_t i = 0; names != nullptr && i < d.nameCount; ++i) AddAttachment(DataText(names[i].Offset()));
    animator_.Configure(d.animator, d.minimumIntensity, d.intensity, flickers_, random_);
    BindAnimatorInputs(d);
    constexpr float kRadiansPerDegree = 0.017453292f;
    rotationSpeed_ = d.rotationSpeed * kRadiansPerDegree;
    if (d.searchlight != 0) {
      float restAxis[3];
      LightAxisVector(d.beamAxis, restAxis);
      for (Attachment& attachment : attachments_) {
        attachment.tracker = std::make_unique<SearchlightTracker>(attachment.node, restAxis);
        attachment.aimSource = std::make_unique<SearchlightAimSource>(attachment.node, &random_, targets_);
        attachment.tracker->SetAimSource(attachment.aimSource.get());
      }
    }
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
  const BlendedLook look = Blend(d);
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
    const oMatrix44 world = LightNodeWorld(*attachment.node);
    const oVector4& position = world.Row(3);
    const oVector4 direction = attachment.tracker != nullptr
                                   ? attachment.tracker->CurrentDirection()
                                   : world.Row(0) * local[0] + world.Row(1) * local[1] + world.Row(2) * local[2];
    entry->position[0] = position.x();
    entry->position[1] = position.y();
    entry->position[2] = position.z();
    entry->position[3] = 1.0f;
    entry->direction[0] = direction.x();
    entry->direction[1] = direction.y();
    entry->direction[2] = direction.z();
    entry->direction[3] = 0.0f;
    for (int i = 0; i < 3; ++i) entry->colour[i] = look.colour[i] * output;
    entry->colour[3] = 1.0f;
    entry->range = look.range;
    entry->falloff = look.falloff;
  }
  for (Attachment& attachment : attachments_) {
    if (attachment.tracker == nullptr) continue;
    attachment.tracker->Update(dt);
    attachment.tracker->StoreDirection();
  }
  return false;
}
