/*
 * Decides when groups appear around the ship and owns their spawners. Activate sets the slot
 * count, fills the list at once in supercruise and may arm the interdiction timer; it subscribes
 * only if there is something to do. Update then runs two separate countdowns, one for ordinary
 * groups and one for a single interdiction, and both end in Launch. After that it updates the
 * spawners and removes them as they deliver. Deactivate stops the updates but keeps the list,
 * timers and spawners.
 */
#include "game/ai_groups/ambient_spawner_logic.h"

#include <utility>

#include "engine/replication/object_log.h"

AmbientSpawnerLogic::~AmbientSpawnerLogic() {
  // The array holds raw pointers released by Launch, so they have to be deleted by hand.
  for (IAmbientGroupSpawner* spawner : spawners_) delete spawner;
}

GroupSpawnRequest AmbientSpawnerLogic::AmbientRequest(const oStringA& name, const oStringA& kind) {
  GroupSpawnRequest request;
  request.groupName = name;
  for (float& extent : request.offsetExtents) extent = 5000.0f;
  request.respawnInterval = kRespawnInterval;
  request.groupKind = kind;
  return request;
}

GroupSpawnRequest AmbientSpawnerLogic::InterdictionRequest(const oStringA& name, const oStringA& kind) {
  GroupSpawnRequest request = AmbientRequest(name, kind);
  for (float& extent : request.offsetExtents) extent = 1000.0f;
  return request;
}

void AmbientSpawnerLogic::Activate(AmbientSpawnerView& view) {
  if (const char* missing = view.MissingService()) {
    ObjectLogFormat(0, "AIAmbientSpawner: no %s, nothing is spawned", missing);
    return;
  }
  if (!view.HasLocalAuthority() || view.IsShipOwned()) return;
  view.BindAsteroidField();
  const EncounterSystem facts = view.System();
  EncounterSystem system = facts;
  system.remote = view.SmallestDistance() > data_.remoteDistance;
  // The supercruise list can be built now, while the normal space list waits for Update, as it
  // depends on asteroids being near at that moment.
  if (view.InSupercruise()) {
    slotCount_ = ambient_encounters::SupercruiseSlotCount(system.population, system.remote, *draws_);
    ambient_encounters::BuildEncounterList(data_, system, slotCount_, spawnList_, *draws_);
  } else if (system.remote && system.population < 100) {
    slotCount_ = 0;
  } else {
    slotCount_ = static_cast<uint32_t>(draws_->IntRange(0, 3));
    // The chance is drawn only once the flag and the security limit have passed, so other
    // activations use no draw for it.
    if (view.PilotFlag() && system.security < data_.interdictionSecurityLimit &&
        draws_->Unit() < data_.interdictionChance) {
      interdictionTimer_ = draws_->FloatRange(30.0f, 60.0f);
    }
  }
  // An armed interdiction is reason enough to subscribe, even with 0 slots.
  if (slotCount_ > 0 || interdictionTimer_ > 0.0f) view.Subscribe();
}

void AmbientSpawnerLogic::BuildAmbientList(AmbientSpawnerView& view) {
  if (!view.HasAsteroidField() || !view.GameFlowStoredFlag()) return;
  if (!view.AsteroidWithin(kAsteroidRadius)) return;
  const EncounterSystem system = view.System();
  ambient_encounters::BuildAmbientSpawnList(slotCount_, system.security, system.lawless, spawnList_, *draws_);
}

void AmbientSpawnerLogic::Launch(AmbientSpawnerView& view, GroupSpawnRequest request) {
  std::unique_ptr<IAmbientGroupSpawner> spawner = view.CreateGroupSpawner(std::move(request));
  if (spawner == nullptr) return;
  IAmbientGroupSpawner* held = spawner.release();
  // Once in the array the spawner is owned and updated by this object; that is settled before
  // Start runs.
  spawners_.Append(held);
  held->MarkStarted();
  held->Start();
}

bool AmbientSpawnerLogic::Update(AmbientSpawnerView& view, float dt) {
  // A timer that lands on 0 exactly keeps running, so that it runs out on
  // the next frame rather than never.
  if (spawnTimer_ >= 0.0f) spawnTimer_ -= dt;
  if (spawnTimer_ < 0.0f) {
    // Rearmed before any work, so a full location or an empty pick just waits for the next
    // attempt. An ambient list that stays empty replaces the delay with kNoListDelay.
    spawnTimer_ = draws_->FloatRange(5.0f, 10.0f);
    if (spawnList_.IsEmpty() && !view.InSupercruise()) {
      BuildAmbientList(view);
      if (spawnList_.IsEmpty()) spawnTimer_ = kNoListDelay;
    }
    // At most one group is launched per expiry, and none once the ships reach the slot count: 3
    // slots with 3 ships spawn nothing.
    if (view.NpcShipCount() < slotCount_) {
      oArray<oStringA> present;
      view.NpcGroupKinds(present);
      const oStringA kind = ambient_encounters::PickSpawnEntry(spawnList_, present, *draws_);
      if (!kind.IsEmpty()) {
        const oStringA name = oStringA::FromFormat("AIAmbientSpawner_%u", draws_->Next());
        Launch(view, AmbientRequest(name, kind));
      }
    }
  }

  if (interdictionTimer_ >= 0.0f) {
    interdictionTimer_ -= dt;
    // The timer is now below 0, which means idle, so this runs once per arming: 0.01 less a dt of
    // 0.02 leaves -0.01. A group already started or a station present cancels the interdiction
    // rather than delaying it.
    if (interdictionTimer_ < 0.0f && !groupStarted_ && !view.HasStation()) {
      const oStringA kind(draws_->Unit() < 0.5f ? ambient_encounters::kPoliceInterdict
                                                : ambient_encounters::kBountyHunterInterdict);
      const oStringA name = oStringA::FromFormat("AIAmbientSpawner_Follower_%u", draws_->Next());
      Launch(view, InterdictionRequest(name, kind));
    }
  }

  for (IAmbientGroupSpawner* spawner : spawners_) spawner->Update(dt);
  // Removes at most one spawner per update, the last in the array whose count is not 0. With two
  // such spawners, the other goes on the next update.
  for (uint32_t i = spawners_.Count(); i > 0; --i) {
    if (spawners_[i - 1]->SpawnedCount() != 0) {
      delete spawners_[i - 1];
      spawners_.EraseAt(i - 1);
      break;
    }
  }
  return false;
}

void AmbientSpawnerLogic::Deactivate(AmbientSpawnerView& view) {
  // The same conditions as in Activate, so only a ship that could have subscribed unsubscribes;
  // the missing interface is not logged again.
  if (view.MissingService() != nullptr) return;
  if (view.HasLocalAuthority() && !view.IsShipOwned()) view.Unsubscribe();
}
