/*
 * Checks a definition record in place, spawns its objects on start, and from then on drives their
 * placement and one turning light from the frame update. The constructor decides whether the
 * record is usable; a null definition_ afterwards is the single sign of refusal, which Start and
 * Update both test. spawned_ runs parallel to records_, so an index means the same object in both.
 */
#include "game/lighting/lighting_test_activity.h"

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location_manager.h"
#include "game/lighting/light_definitions.h"
#include "src/core/maths/matrix.h"

namespace lighting_test_detail {

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

GameObjectHandle CurrentLocation(const ILocationManager* locations) {
  GameObjectHandle location;
  if (locations != nullptr) locations->GetLocation(&location, 0);
  return location;
}

}  // namespace lighting_test_detail

// The key is a function-local static, so subscribing in Start and unsubscribing in Stop or the
// destructor use the same object.
const UpdatePassInvoker& LightingTestActivity::UpdatePassKey() {
  static const UpdatePass<LightingTestActivity, &LightingTestActivity::updateSlot_, float,
                          &LightingTestActivity::Update>
      key;
  return key;
}

LightingTestActivity::LightingTestActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const char* reason = nullptr;
  const char* name = "";
  // The size is widened to 64 bits before multiplying, so a huge word count cannot wrap. Five
  // words give 20 bytes, under the 24 of the layout, and are refused.
  if (block == nullptr || uint64_t{words} * 4 < sizeof(LightingTestDefinition)) {
    reason = "the record is shorter than its layout";
  } else {
    const auto* record = reinterpret_cast<const LightingTestDefinition*>(block);
    // An empty table is valid and leaves objects null, so a null table is an error only when the
    // count is not zero.
    const LightingTestObjectRecord* objects =
        record->objectCount == 0 ? nullptr
                                 : DataTable<LightingTestObjectRecord>(record->objects.Offset(), record->objectCount);
    if (record->objectCount != 0 && objects == nullptr) reason = "test object records leave the data";
    // The loop ends at the first bad name. The name for the log comes from the first object alone,
    // so it stays empty when that object has none or is itself the bad one.
    for (uint32_t i = 0; reason == nullptr && i < record->objectCount; ++i) {
      if (!objects[i].prototype.IsNull() && DataText(objects[i].prototype.Offset()) == nullptr) {
        reason = "test object name leaves the data";
      } else if (i == 0 && !objects[i].prototype.IsNull()) {
        name = DataText(objects[i].prototype.Offset());
      }
    }
    if (reason == nullptr) {
      // Only pointers into the block are kept, not a copy, so the block must outlive the activity.
      definition_ = record;
      records_ = objects;
    }
  }
  if (reason != nullptr) LogRefusedLightDefinition(kClassName, name, reason);
  if (owner != nullptr) {
    locations_ = owner->LookupInterface<ILocationManager>();
    spawner_ = owner->LookupInterface<IPrototypeSpawner>();
  }
  updateSlot_.BindHub(&gFrameUpdateHub);
}

// Covers an activity destroyed without Stop having run, which would otherwise leave its slot on
// the update list.
LightingTestActivity::~LightingTestActivity() { SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey()); }

bool LightingTestActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (lighting_test_detail::CurrentLocation(locations_).IsSet()) return true;
  return reporter.AddReason(Reason::InterfaceNotBound("ILocationManager"));
}

void LightingTestActivity::Start() {
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey());
  location_ = lighting_test_detail::CurrentLocation(locations_);
  if (!location_.IsSet() || definition_ == nullptr) return;
  // Sized to the full record count with unset handles; a skipped or failed spawn keeps its unset
  // handle so later indices still match.
  spawned_.assign(definition_->objectCount, GameObjectHandle());
  for (uint32_t i = 0; i < definition_->objectCount; ++i) {
    if (records_[i].prototype.IsNull() || spawner_ == nullptr) continue;
    const GameObjectHandle object = spawner_->CreateObject(DataText(records_[i].prototype.Offset()), true, location_);
    if (!object.IsSet()) continue;
    if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
    spawned_[i] = object;
  }
}

void LightingTestActivity::Stop() {
  light_.Reset();
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
  for (const GameObjectHandle& object : spawned_) {
    if (object.IsSet()) object.KillObject(0);
  }
  spawned_.clear();
}

bool LightingTestActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  // At 90 degrees per second and a step of 0.5 s the turn is 45 degrees, so the starting X row (1,
  // 0, 0) becomes about (0.707, 0, -0.707). Both old values are read first because each new one
  // needs them.
  const float a = definition_->turnSpeed * lighting_test_detail::kRadiansPerDegree * dt;
  const float c = std::cos(a);
  const float s = std::sin(a);
  for (int i = 0; i < 3; ++i) {
    const float x = rows_[0][i];
    const float z = rows_[2][i];
    rows_[0][i] = x * c - z * s;
    rows_[2][i] = z * c + x * s;
  }
  for (size_t i = 0; i < spawned_.size(); ++i) {
    const GameObjectHandle& object = spawned_[i];
    if (records_[i].prototype.IsNull() || !object.IsGoingLiveOrLater()) continue;
    const GameObject* live = GameObject::FromHandle(object);
    // An object already being torn down is left alone, even though its handle still resolves.
    if (live == nullptr || live->TeardownStep() != GameObject::Teardown::kNone) continue;
    auto* rig = object.GetInterfacePlain<IKinematicRig>();
    if (rig == nullptr) continue;
    const LightingTestObjectRecord& record = records_[i];
    const oVector4 euler(record.eulerDegrees[0] * lighting_test_detail::kRadiansPerDegree,
                         record.eulerDegrees[1] * lighting_test_detail::kRadiansPerDegree,
                         record.eulerDegrees[2] * lighting_test_detail::kRadiansPerDegree, 0.0f);
    oRotationTranslation placement;
    placement.rotation = oQuaternion::FromEuler(euler);
    // The placement is rewritten every frame, so a rig moved by something else returns to its
    // record on the next update.
    placement.translation = oVector4(record.position[0], record.position[1], record.position[2], 1.0f);
    rig->SetRootTransform(oMatrix44::FromQuaternionTranslation(placement));
  }
  // Tried again each frame until the location is live and hands out a light; after that the held
  // handle stops a second one from being added.
  if (!light_ && definition_->addLight != 0 && location_.IsLive()) {
    if (auto* lighting = location_.GetInterfacePlain<ILocationLighting>()) {
      light_ = lighting->AddDirectionalLight(true, 0.0f);
      const float white[4] = {30.0f, 30.0f, 30.0f, 1.0f};
      if (light_) light_->SetColour(white);
    }
  }
  if (light_) {
    const float direction[4] = {rows_[0][0], rows_[0][1], rows_[0][2], 0.0f};
    light_->SetDirection(direction);
  }
  return false;
}
