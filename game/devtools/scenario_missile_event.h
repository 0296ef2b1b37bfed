// dbgMissileEvent (0x01BB18AA): a scenario step that carries missiles on
// the scenario model's bones. Words 1 and 2 are a table of {prototype
// name, bone name, track name} and its count. Started, it finds the bones
// and tracks. Each frame after the first, for each entry:
//   - while the track reads non-zero and the entry has no missile, the
//     prototype is spawned (local to this machine), placed at the bone in
//     location slot 0's scene and made to go live;
//   - while the track is on and the missile is live, the missile is driven
//     along the bone (its clean frame, velocity and angular velocity);
//   - once the track reads 0 with the missile live, the missile is launched
//     from the bone's frame without a target and let go.
// A prototype that cannot be made gives no missile: the next frame with the
// track on tries again. Missiles never launched are not killed on Stop.
// A table or name outside the activity's data is skipped (logged once).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IScenarioModel;

class dbgMissileEvent final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgMissileEvent";
  static constexpr uint32_t kClassKey = 0x01BB18AAu;

  dbgMissileEvent(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~dbgMissileEvent() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  struct Entry {
    oStringA prototype;
    oStringA bone;
    oStringA track;
    uint32_t boneIndex = 255;
    uint32_t trackIndex = 0xFFFF;
    oMatrix44 previous = oMatrix44::Identity();
    oVector4 velocity = oVector4::Zero();
    oVector4 angularVelocity = oVector4::Zero();
    GameObjectHandle missile;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Subscribed() const { return subscribed_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void Spawn(Entry& entry);

  IScenarioModel* model_ = nullptr;
  std::vector<Entry> entries_;
  bool firstUpdate_ = true;
  bool subscribed_ = false;
  SubscriberSlot updateSlot_;
};
