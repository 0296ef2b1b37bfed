/*
 * Finds the attachment nodes named by a point light definition, gives the ones found a light entry
 * and, when asked for, a flare, and rewrites these on shown frames from the node, the animator and
 * the blend target. The constructor checks the definition and looks up the parent's rig, SetUp
 * builds the attachments once the own rig reports ready, Update switches and fills them, and
 * ReleaseLights drops them at teardown. A null definition_ marks a refused definition; the
 * activity still passes through its states, with no attachments.
 */
#include "game/lighting/point_light_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"

PointLightActivity::PointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : RigLightActivity(owner, block, words) {
  const CheckedLightDefinition<PointLightDefinition> checked = CheckPointLightDefinition(block, words, Data());
  definition_ = checked.record;
  if (definition_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  if (definition_ != nullptr) {
    // Drawn once and handed to Configure later, so all attachments of this activity share one
    // flicker choice.
    flickers_ = LightIntensityAnimator::DrawFlicker(definition_->animator.flickerProbability, random_);
  }
  if (owner != nullptr) {
    const GameObject* object = owner->GetGameObject();
    const GameObject* parent = object != nullptr ? object->Parent() : nullptr;
    parentRig_ = parent != nullptr ? parent->ProvideInterface<IKinematicRig>() : nullptr;
  }
}

// The attachment name at the index: null outside the table; through the
// generic parameters when the definition says names are symbols (an
// unresolved one is the empty name).
const char* PointLightActivity::AttachmentName(uint32_t index) const {
  const auto* names = DataTable<Ptr32<const char>>(definition_->names.Offset(), definition_->nameCount);
  if (names == nullptr || index >= definition_->nameCount) return nullptr;
  const char* name = DataText(names[index].Offset());
  if (name == nullptr || definition_->namesAreSymbols == 0) return name;
  // The returned text lasts until the next symbol lookup on this thread, which overwrites the same
  // buffer. SetUp finishes with one name before asking for the next; a caller that keeps the
  // pointer must copy the text.
  static thread_local oStringA resolved;
  resolved = oStringA();
  if (params_ != nullptr) {
    const ParamValueRef value = params_->Get(name);
    if (value && &value->GetKind() == &ParamText::Kind()) resolved = value->ToText();
  }
  return resolved.Text();
}

bool PointLightActivity::SetUp(float) {
  // False keeps the activity in the set-up list, so the rig is asked again on a later pass.
  if (rig_ == nullptr || !rig_->ReportState()) return false;
  if (definition_ != nullptr) {
    const PointLightDefinition& d = *definition_;
    attachmentRig_ = d.useParentRig != 0 ? parentRig_ : rig_;
    BindBlendTarget(d);
    for (uint32_t i = 0; attachmentRig_ != nullptr && i < d.nameCount; ++i) {
      const char* name = AttachmentName(i);
      const KinematicOutput* node = name != nullptr ? attachmentRig_->FindOutput(name) : nullptr;
      if (node == nullptr) continue;
      Attachment attachment;
      attachment.node = node;
      // Attachments are packed: with three names and the second missing from the rig, the third
      // name's light sits at index 1.
      attachments_.push_back(std::move(attachment));
    }
    animator_.Configure(d.animator, d.minimumIntensity, d.intensity, flickers_, random_);
    BindAnimatorInputs(d);
    // Must come before the loop, since AcquireFlare passes on flareSettings_ and flareEffect_.
    CopyFlareSettings(d.flareBlock.Get(), 0.0f);
    for (Attachment& attachment : attachments_) {
      if (lighting_ != nullptr) attachment.entry = lighting_->AddPointLight(&d.Description());
      if (attachment.entry) attachment.entry->lightFlag = d.lightFlag;
      if (d.lensFlares != 0) AcquireFlare(attachment.flare, LightNodeWorld(*attachment.node));
    }
  }
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = 0;
  }
  lightsOn_ = false;
  // Reached for a refused definition too; otherwise IsReadyToStart would keep waiting.
  state_ = kSetUp;
  return true;
}

void PointLightActivity::SwitchLights(bool on) {
  lightsOn_ = on;
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = on ? 1 : 0;
    ShowFlare(attachment.flare, on);
  }
}

void PointLightActivity::ReleaseLights() {
  // The lists own the entries until a purge, so dropping the handles alone would leave a lit entry
  // enabled until then.
  SwitchLights(false);
  for (Attachment& attachment : attachments_) attachment.flare.ReleaseMarked();
  attachments_.clear();
}

bool PointLightActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  const PointLightDefinition& d = *definition_;
  // Blend can write the animator's intensity scale, so it runs before Step.
  const BlendedLook look = Blend(d);
  const float output = animator_.Step(dt, random_);
  const bool shown = attachmentRig_ != nullptr && attachmentRig_->ReportState();
  const bool on = output > 0.0f && shown;
  if (on != lightsOn_) SwitchLights(on);
  if (!on) return false;
  for (Attachment& attachment : attachments_) {
    const oMatrix44 world = LightNodeWorld(*attachment.node);
    const oVector4& position = world.Row(3);
    PlaceFlare(attachment.flare, position, world.Row(2), look.colour, d.flareIntensityFactor * output, d.flareScale);
    PointLightEntry* entry = attachment.entry.Get();
    if (entry == nullptr) continue;
    entry->position[0] = position.x();
    entry->position[1] = position.y();
    entry->position[2] = position.z();
    entry->position[3] = 1.0f;
    // Intensity is baked into the colour: a channel of 0.5 at output 4 is stored as 2.0. The flare
    // gets the unscaled colour and takes its strength from the reference intensity instead.
    for (int i = 0; i < 3; ++i) entry->colour[i] = look.colour[i] * output;
    entry->colour[3] = output;
    entry->range = look.range;
    entry->falloff = look.falloff;
  }
  return false;
}
