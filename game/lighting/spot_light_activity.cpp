/*
 * Turns a checked definition into a set of attachments, one for each rig node it finds, and
 * rewrites their spot entries, flares and cones on each lit frame. The constructor keeps the
 * definition record, SetUp builds the attachments once the rig reports ready, and Update reads
 * both. One animator output, one blended look and one rotation angle are shared by all
 * attachments, so they differ only by node transform and tracker. SwitchLights keeps the enabled
 * flags in step with lightsOn_, and ReleaseLights switches off before dropping the handles.
 */
#include "game/lighting/spot_light_activity.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/docking_module_targets.h"
#include "game/interfaces/kinematic_rig.h"

// With no owner, targets_ and cones_ keep their null defaults. A refused definition leaves
// definition_ null, which SetUp and Update both test before reading it.
SpotLightActivity::SpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : RigLightActivity(owner, block, words) {
  if (owner != nullptr) {
    targets_ = owner->LookupInterface<DockingModuleTargets>();
    cones_ = owner->LookupInterface<ILightCones>();
  }
  const CheckedLightDefinition<SpotLightDefinition> checked = CheckSpotLightDefinition(block, words, Data());
  definition_ = checked.record;
  if (definition_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  // Whether this light flickers is drawn once here and kept, and SetUp hands the result to the
  // animator.
  if (definition_ != nullptr) {
    flickers_ = LightIntensityAnimator::DrawFlicker(definition_->animator.flickerProbability, random_);
  }
}

// A null name or one the rig lacks adds nothing, so there can be fewer lights than names; a
// repeated name adds a second light on the same node. Needs rig_ non-null, which SetUp checks
// first.
void SpotLightActivity::AddAttachment(const char* name) {
  const KinematicOutput* node = name != nullptr ? rig_->FindOutput(name) : nullptr;
  if (node == nullptr) return;
  Attachment attachment;
  attachment.node = node;
  attachments_.push_back(std::move(attachment));
}

// Returns false with nothing changed until the rig is ready. A refused definition still reaches
// kSetUp, with no attachments.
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
        // The tracker gets a raw pointer to the aim source. Both live on the heap, so the pointer
        // stays good if the vector moves its attachments.
        attachment.aimSource = std::make_unique<SearchlightAimSource>(attachment.node, &random_, targets_);
        attachment.tracker->SetAimSource(attachment.aimSource.get());
      }
    }
    CopyFlareSettings(d.flareBlock.Get(), d.outerAngle);
    const float outer = d.outerAngle * kRadiansPerDegree;
    for (Attachment& attachment : attachments_) {
      if (lighting_ != nullptr) attachment.entry = lighting_->AddSpotLight();
      if (attachment.entry) ConfigureSpotLightEntry(d, attachment.entry.Get());
      if (d.lensFlares != 0) AcquireFlare(attachment.flare, LightNodeWorld(*attachment.node));
      if (d.cone == 0 || cones_ == nullptr) continue;
      attachment.cone = cones_->AddLightCone(attachment.entry.Get());
      if (!attachment.cone) continue;
      LightCone& cone = *attachment.cone.Get();
      cone.innerAngle = d.innerAngle * kRadiansPerDegree;
      cone.outerAngle = outer;
      cone.value1 = d.coneValues[0];
      cone.value2 = d.coneValues[1];
      cone.value3 = d.coneValues[2];
      cone.value4 = d.coneLength;
      // The outer angle spans the whole cone, hence the half: a length of 10 and an outer angle of
      // 90 degrees give 10 / tan(45) = 10.
      cone.value5 = d.coneLength / std::tan(outer * 0.5f);
      cone.volumetric = d.volumeCone;
      cone.secondMaterial = d.coneSecondMaterial;
    }
  }
  // Puts every flag and lightsOn_ in the same state; Update switches only on a change, so it
  // relies on that.
  SwitchLights(false);
  state_ = kSetUp;
  return true;
}

bool SpotLightActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  const SpotLightDefinition& d = *definition_;
  // The look, animator and rotation advance before the on test, so they keep running while the
  // light is dark.
  const BlendedLook look = Blend(d);
  const float output = animator_.Step(dt, random_);
  angle_ = AdvanceSpotRotation(angle_, rotationSpeed_, dt);
  const bool on = output > 0.0f && rig_ != nullptr && rig_->ReportState();
  if (on != lightsOn_) SwitchLights(on);
  if (!on) return false;
  // The cone's colour: the light's, its brightest channel scaled to 1.
  float coneColour[3];
  for (int i = 0; i < 3; ++i) coneColour[i] = look.colour[i] * output;
  const float brightest = std::max({coneColour[0], coneColour[1], coneColour[2]});
  // With colour (4, 2, 1) and output 0.5 the product (2, 1, 0.5) becomes (1, 0.5, 0.25). A nearly
  // black colour is left as it is, which avoids dividing by about zero.
  if (brightest > 1e-4f) {
    for (float& channel : coneColour) channel /= brightest;
  }
  float local[3];
  SpotBeamDirection(d.beamAxis, d.rotationAxis, angle_, local);
  for (Attachment& attachment : attachments_) {
    const oMatrix44 world = LightNodeWorld(*attachment.node);
    const oVector4& position = world.Row(3);
    // The sum turns the node-space beam into world space without the translation in row 3; a local
    // (0, 0, 1) gives row 2.
    const oVector4 direction = attachment.tracker != nullptr
                                   ? attachment.tracker->CurrentDirection()
                                   : world.Row(0) * local[0] + world.Row(1) * local[1] + world.Row(2) * local[2];
    PlaceFlare(attachment.flare, position, direction, look.colour, d.flareIntensityFactor * output, d.flareScale);
    if (LightCone* cone = attachment.cone.Get()) {
      const float p[3] = {position.x(), position.y(), position.z()};
      const float f[3] = {direction.x(), direction.y(), direction.z()};
      for (int i = 0; i < 3; ++i) {
        cone->position[i] = p[i];
        cone->direction[i] = f[i];
        cone->colour[i] = coneColour[i];
      }
      cone->falloff = look.falloff;
      cone->range = look.range;
      // The second material is for objects in the rendering service's
      // object set 0, which this service does not keep.
      cone->secondMaterial = 0;
    }
    // Tested only here because the flare and cone above are placed even without an entry.
    SpotLightEntry* entry = attachment.entry.Get();
    if (entry == nullptr) continue;
    entry->position[0] = position.x();
    entry->position[1] = position.y();
    entry->position[2] = position.z();
    entry->position[3] = 1.0f;
    entry->direction[0] = direction.x();
    entry->direction[1] = direction.y();
    entry->direction[2] = direction.z();
    entry->direction[3] = 0.0f;
    // Unlike the cone's colour this is not scaled back to 1, so the entry carries the full
    // brightness.
    for (int i = 0; i < 3; ++i) entry->colour[i] = look.colour[i] * output;
    entry->colour[3] = 1.0f;
    entry->range = look.range;
    entry->falloff = look.falloff;
  }
  // Dark frames return before this loop, so a tracker holds its direction until the light is on
  // again.
  for (Attachment& attachment : attachments_) {
    if (attachment.tracker == nullptr) continue;
    attachment.tracker->Update(dt);
    attachment.tracker->StoreDirection();
  }
  return false;
}

void SpotLightActivity::SwitchLights(bool on) {
  lightsOn_ = on;
  for (Attachment& attachment : attachments_) {
    if (attachment.entry) attachment.entry->enabled = on ? 1 : 0;
    ShowFlare(attachment.flare, on);
    if (attachment.cone) attachment.cone->enabled = on ? 1 : 0;
  }
}

void SpotLightActivity::ReleaseLights() {
  // Off first: a light a shadow slot still holds stays listed until the
  // slot lets it go, and an enabled one would stay a candidate (lit) for
  // good.
  SwitchLights(false);
  // Must come before the clear, which destroys the flare references along with the entry and cone
  // handles.
  for (Attachment& attachment : attachments_) attachment.flare.ReleaseMarked();
  attachments_.clear();
}
