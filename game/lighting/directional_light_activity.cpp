/*
 * Keeps a directional light aligned with one axis of a rig node. The constructor checks the record
 * and keeps it only if it passes, so a null definition marks a refusal for the later steps. Start
 * computes the colour and finds the node, then each update creates the light if it is still absent
 * and rewrites its direction and colour. Stop drops the light handle, so an update after another
 * Start asks for a new light.
 */
#include "game/lighting/directional_light_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/rig_light_activity.h"

const UpdatePassInvoker& DirectionalLightActivity::UpdatePassKey() {
  static const UpdatePass<DirectionalLightActivity, &DirectionalLightActivity::updateSlot_, float,
                          &DirectionalLightActivity::Update>
      key;
  return key;
}

DirectionalLightActivity::DirectionalLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const char* reason = nullptr;
  const char* name = "";
  // The word count is widened before the multiplication so that it cannot wrap. The layout takes
  // 36 bytes, so fewer than 9 words are refused before a field is read.
  if (block == nullptr || uint64_t{words} * 4 < sizeof(DirectionalLightDefinition)) {
    reason = "the record is shorter than its layout";
  } else {
    const auto* record = reinterpret_cast<const DirectionalLightDefinition*>(block);
    const char* nodeName = record->node.IsNull() ? "" : DataText(record->node.Offset());
    if (nodeName == nullptr) {
      reason = "node name leaves the data";
    } else {
      // The name is kept before the axis is checked, so a refusal for a bad axis code can still be
      // logged with the node's name.
      name = nodeName;
      if (record->axis > 5) reason = "axis code is not 0 to 5";
    }
    if (reason == nullptr) definition_ = record;
  }
  if (reason != nullptr) LogRefusedLightDefinition(kClassName, name, reason);
  if (owner != nullptr) {
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
  }
  updateSlot_.BindHub(&gFrameUpdateHub);
}

DirectionalLightActivity::~DirectionalLightActivity() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
}

bool DirectionalLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return ReportLightRigReady(*this, rig_, reporter);
}

void DirectionalLightActivity::Start() {
  if (definition_ != nullptr) {
    // Intensity is multiplied in once here, since the record does not change between frames: a
    // channel of 0.5 at intensity 4 becomes 2.
    for (int i = 0; i < 3; ++i) colour_[i] = definition_->colour[i] * definition_->intensity;
    colour_[3] = 1.0f;
    const char* name = definition_->node.IsNull() ? nullptr : DataText(definition_->node.Offset());
    node_ = rig_ != nullptr && name != nullptr ? rig_->FindOutput(name) : nullptr;
  }
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey());
}

void DirectionalLightActivity::Stop() {
  light_.Reset();
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
}

bool DirectionalLightActivity::Update(float) {
  if (node_ == nullptr || definition_ == nullptr) return false;
  // A request that yields no light is repeated on the next update, because the handle is still
  // empty then.
  if (!light_ && lighting_ != nullptr) {
    light_ = lighting_->AddDirectionalLight(definition_->forObjects != 0, definition_->handedValue);
  }
  if (!light_) return false;
  const oMatrix44 world = LightNodeWorld(*node_);
  // Codes 0 to 2 name the rows Y, X, Z; 3 to 5 the same rows negated.
  static constexpr int kAxisRows[3] = {1, 0, 2};
  const uint32_t code = definition_->axis;
  // Code 4 gives 4 % 3 = 1, which picks row 0 (X), and the sign below turns it into -X.
  const oVector4& row = world.Row(kAxisRows[code % 3]);
  const float sign = code >= 3 ? -1.0f : 1.0f;
  const float direction[4] = {row.x() * sign, row.y() * sign, row.z() * sign, 0.0f};
  light_->SetDirection(direction);
  light_->SetColour(colour_);
  return false;
}
