/*
 * Replaces one munition with several in a single call to Start, with no update passes.
 * Submunitions are created and set up one by one, then told to ignore each other, and only then
 * sent live, so none is active before its siblings are known to it. The parent is removed last
 * because its target, launcher and shooter are read for each child. A failure shortens the release
 * but still removes the parent.
 */
#include "game/weapons/munitions/sm_release.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/maths/scalar_functions.h"

SMReleaseOfSubmunitions::SMReleaseOfSubmunitions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : MunitionEndActivity(owner, block, words) {}

void SMReleaseOfSubmunitions::Start() {
  // The sound comes before the authority test, so machines that release nothing play it too.
  PlaySound(static_cast<int32_t>(Param(0)));
  if (!HasAuthority() || munition_ == nullptr) return;
  const GameObjectHandle self = OwnerHandle();
  released_.clear();
  MunitionReleaseData release;
  const MunitionItemRecord parent(munition_->GetItem());
  if (!parent.Release(&release)) {
    ReportAbsentRecord(kClassName, "release", munition_->GetItem());
    // The parent goes even with nothing to release; otherwise it would stay behind after its end.
    self.KillObject(0);
    return;
  }
  const auto* items = Owner()->LookupInterface<IItemDatabase>();
  const ItemHandle item = items != nullptr ? items->FindItemByKey(release.itemKey) : ItemHandle();
  const char* prototype = MunitionItemRecord(item).Text(MunitionLayout::kPrototypeName);
  auto* spawner = Owner()->LookupInterface<IPrototypeSpawner>();
  const auto* flow = Owner()->LookupInterface<IMainGameFlow>();
  const bool online = flow != nullptr && flow->IsOnline();
  const oMatrix44 at = LocationTransform();
  // Interface pointers of the same objects as released_, in the same order, kept for the pairing
  // pass below.
  std::vector<IMunition*> made;
  for (uint32_t i = 0; i < release.count; ++i) {
    GameObjectHandle object;
    if (spawner != nullptr) {
      object = spawner->CreateObject(prototype != nullptr ? prototype : "", !online, GameObject::ParentHandleOf(self));
    }
    auto* child = object.IsSet() ? object.GetInterfacePlain<IMunition>() : nullptr;
    auto* launch = object.IsSet() ? object.GetInterfacePlain<IMunitionLaunch>() : nullptr;
    auto* steering = object.IsSet() ? object.GetInterfacePlain<IMunitionSteering>() : nullptr;
    // All three interfaces are needed for the setup below. If the third of 8 fails, the log says 3
    // of 8, that object is removed if it exists, and two are released.
    if (child == nullptr || launch == nullptr || steering == nullptr) {
      // A submunition that cannot be made ends the release.
      ObjectLogFormat(1, "SMReleaseOfSubmunitions: submunition %u of %u (%s) could not be made; the release ends",
                      i + 1, release.count, prototype != nullptr ? prototype : "(none)");
      if (object.IsSet()) object.KillObject(0);
      break;
    }
    if (!object.IsNullOrLocalOnly()) {
      if (const std::vector<Session*>* sessions = self.GetEntryMember()) {
        // Iterates over a copy, so a change to the parent's session list during AddObject cannot
        // upset the loop.
        const std::vector<Session*> joined = *sessions;
        for (Session* session : joined) session->AddObject(object);
      }
    }
    // Each lane is drawn separately, so speeds vary: with release speed 10 a draw of (0.5, -1, 0)
    // gives (5, -10, 0), a speed of about 11.2, and a corner of the cube about 17.3.
    const oVector4 v =
        RandomVector3Range(oVector4::Splat(-1.0f), oVector4::Splat(1.0f)) * oVector4::Splat(release.speed);
    const float speed = Length3f(v);
    launch->SetAmmunition(item);
    child->SetTarget(munition_->GetTarget());
    MunitionSteeringRecord& record = steering->Steering();
    record.launchVelocity = oVector4(v.x(), v.Lane(1), v.Lane(2), 0.0f);
    // A zero or non-finite speed cannot be normalised; the heading then falls back to the x axis.
    record.heading = speed > 0.0f && std::isfinite(speed) ? record.launchVelocity * oVector4::Splat(1.0f / speed)
                                                          : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    launch->SetShooter(munition_->GetLauncher(), munition_->GetShooter());
    launch->SetTransform(at, record.launchVelocity);
    released_.push_back(object);
    made.push_back(child);
  }
  // Both orders of each pair are visited, so three submunitions make six calls. They all start at
  // the same place, which is why this precedes GoLive.
  for (IMunition* first : made) {
    for (IMunition* second : made) {
      if (first != second) first->IgnoreSubmunition(second);
    }
  }
  for (const GameObjectHandle& object : released_) {
    if (GameObject* spawned = GameObject::FromHandle(object)) spawned->GoLive();
  }
  self.KillObject(0);
}
